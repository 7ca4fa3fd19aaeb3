// Document directory derivation from the request's path or file URI.
#include "service/document_dir.hpp"

#include <gtest/gtest.h>

namespace quorlex::service {
namespace {

struct Case {
  const char* path;
  const char* uri;
  std::optional<std::string> want;
};

TEST(DocumentDirectory, FromPathOrFileUri) {
  const Case cases[] = {
      {"C:/proj/jobs/etl.py", "file:///other/x.py", "C:/proj/jobs"},  // the path wins; the URI is not read
      {"/home/u/etl.py", "", "/home/u"},
      {"etl.py", "", ""},       // a bare name: the working directory
      {"/", "", std::nullopt},  // a root has no parent
      {"/a/b/", "", "/a"},
      {"", "untitled:Untitled-1", std::nullopt},
      {"", "", std::nullopt},
      {"", "file:///C:/work/jobs/etl%20main.py#L3", "C:/work/jobs"},
      {"", "file:///c%3A/work/x.py", "c:/work"},
      // On a POSIX host the leading '/' of an absolute path stays.
      {"", "file:///home/u/x.py", "/home/u"},
      {"", "file:///tmp/%41b%4/%zz/x.py", "/tmp/Ab%4/%zz"},
      {"", "file:///d/x%4", "/d"},
      {"", "file://", std::nullopt},
  };
  for (const auto& c : cases) {
    Request r;
    r.document_path = c.path;
    r.document_uri = c.uri;
    EXPECT_EQ(derive_document_directory(r), c.want) << c.path << " | " << c.uri;
  }
}

}  // namespace
}  // namespace quorlex::service
