// Where the analyzed document lives, from the request's path or file URI.
#pragma once

#include <optional>
#include <string>

#include "service/request.hpp"

namespace quorlex::service {

/// The document directory: the parent of "document_path" when it is set,
/// else the parent of a "file://" "document_uri" (fragment cut, %XX decoded),
/// else absent. "" (a bare file name's parent) means the working directory.
std::optional<std::string> derive_document_directory(const Request& request);

/// The file system path a "file://" URI names; absent for any other URI.
std::optional<std::string> file_uri_to_path(std::string_view uri);

}  // namespace quorlex::service
