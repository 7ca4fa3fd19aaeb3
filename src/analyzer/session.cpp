// Request-wide bookkeeping of the analysis, and the reads a walk makes from
// outside its text (recorded for the module being walked).
#include "analyzer/session.hpp"

#include <algorithm>

#include "parquet/parquet_schema.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "service/debug_log.hpp"

namespace quorlex::analyzer {

const ModuleSummary* ImportState::find(const std::string& key) const {
  for (const ImportState* s = this; s != nullptr; s = s->base) {
    if (auto it = s->entries.find(key); it != s->entries.end()) return &it->second;
  }
  return nullptr;
}

bool ImportState::on_stack(const std::string& key) const {
  return std::find(module_stack.begin(), module_stack.end(), key) != module_stack.end();
}

Session::Session(syntax::Parser& parser, const service::Request& request, TableSchemaSource* client, ModuleStore* store)
    : parser_(parser),
      request_(request),
      client_(client),
      // Debug lines tell what a walk does as it does it; a replayed walk does
      // nothing, so with debug output on every module is walked.
      store_(store != nullptr && !service::debug_enabled() ? store : nullptr) {}

Session::CalleeGuard Session::enter_callee(const void* tree, uint32_t definition_start) {
  if (Recording* r = recording()) {
    const size_t rise = callee_chain_.size() - r->chain_at_start;
    r->record->max_chain_rise = std::max(r->record->max_chain_rise.value_or(0), rise);
  }
  for (const auto& active : callee_chain_) {
    if (active.tree == tree && active.definition_start == definition_start) return CalleeGuard(nullptr);
  }
  if (callee_chain_.size() >= Limits::kMaxChainDepth || instantiations_ >= Limits::kMaxInstantiations) {
    bound_reached();
    return CalleeGuard(nullptr);
  }
  ++instantiations_;
  if (Recording* r = recording()) ++r->record->instantiations;
  callee_chain_.push_back({tree, definition_start});
  return CalleeGuard(this);
}

Session::ModuleGuard Session::enter_module(ImportState& imports, const std::string& key) {
  if (imports.on_stack(key)) return ModuleGuard(nullptr, nullptr);
  if (module_depth_ >= Limits::kMaxModuleDepth || module_loads_ >= Limits::kMaxModuleLoads) {
    bound_reached();
    return ModuleGuard(nullptr, nullptr);
  }
  ++module_loads_;
  ++module_depth_;
  imports.module_stack.push_back(key);
  return ModuleGuard(this, &imports);
}

void Session::bound_reached() {
  for (auto& r : recordings_) r.record->bounded = true;
}

// --- reads ---------------------------------------------------------------------

bool Session::memo_regular_file(const std::string& path) {
  auto it = regular_files_.find(path);
  if (it == regular_files_.end()) it = regular_files_.emplace(path, platform::is_regular_file(path)).first;
  return it->second;
}

bool Session::memo_exists(const std::string& path) {
  auto it = existing_.find(path);
  if (it == existing_.end()) it = existing_.emplace(path, platform::exists(path)).first;
  return it->second;
}

const std::string& Session::memo_module_key(const std::string& path) {
  auto it = module_keys_.find(path);
  if (it == module_keys_.end()) {
    // A module is the file its path resolves to: through links, two paths may
    // name one file, and a folder linking back into the tree would otherwise
    // make endless distinct modules of it.
    it = module_keys_.emplace(path, platform::real_path(path).value_or(platform::path_key(path))).first;
  }
  return it->second;
}

bool Session::is_regular_file(const std::string& path) {
  const bool answer = memo_regular_file(path);
  if (Recording* r = recording()) r->record->deps.regular_files.emplace(path, answer);
  return answer;
}

bool Session::exists(const std::string& path) {
  const bool answer = memo_exists(path);
  if (Recording* r = recording()) r->record->deps.existing.emplace(path, answer);
  return answer;
}

std::string Session::module_key(const std::string& path) {
  const std::string& key = memo_module_key(path);
  if (Recording* r = recording()) r->record->deps.module_keys.emplace(path, key);
  return key;
}

const ParquetOutcome& Session::memo_parquet(const std::string& path) {
  auto it = parquet_.find(path);
  if (it == parquet_.end()) {
    auto schema = parquet::read_parquet_schema(path);
    ParquetOutcome outcome;
    if (schema) {
      outcome.ok = true;
      outcome.columns = std::move(*schema);
    } else {
      outcome.error = schema.error();
    }
    it = parquet_.emplace(path, std::move(outcome)).first;
  }
  return it->second;
}

const ParquetOutcome& Session::parquet(const std::string& path) {
  const ParquetOutcome& outcome = memo_parquet(path);
  if (Recording* r = recording()) r->record->deps.parquet.emplace(path, outcome);
  return outcome;
}

const ColumnSchema* Session::assumption(std::string_view target) {
  if (Recording* r = recording(); r != nullptr && !r->record->deps.assumptions) {
    r->record->deps.assumptions = request_.assumptions;
  }
  if (request_.assumptions.empty()) return nullptr;
  auto it = request_.assumptions.find(std::string(target));
  return it == request_.assumptions.end() ? nullptr : &it->second;
}

const ColumnSchema* Session::dataset(std::string_view table) {
  auto it = request_.datasets.find(table);
  const ColumnSchema* found = it == request_.datasets.end() ? nullptr : &it->second;
  if (Recording* r = recording()) {
    r->record->deps.datasets.emplace(std::string(table), found ? std::optional<ColumnSchema>(*found) : std::nullopt);
  }
  return found;
}

const std::vector<std::string>& Session::workspace_folders() {
  if (Recording* r = recording()) r->record->deps.workspace_folders = request_.workspace_folders;
  return request_.workspace_folders;
}

bool Session::has_client() {
  if (Recording* r = recording()) r->record->deps.client_present = client_ != nullptr;
  return client_ != nullptr;
}

Result<ColumnSchema> Session::table_schema(const std::string& table) {
  auto schema = client_->get_table_schema(table);
  if (Recording* r = recording()) {
    // A failure may not repeat (the service may answer next time), so a walk
    // that saw one is not kept.
    if (schema) {
      r->record->deps.service.emplace(table, *schema);
    } else {
      r->storable = false;
    }
  }
  return schema;
}

void Session::prefetch_tables(const std::vector<std::string>& tables) { client_->prefetch(tables); }

}  // namespace quorlex::analyzer
