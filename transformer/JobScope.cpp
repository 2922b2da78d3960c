/*
 * Keeps a chain of live scopes per thread: the constructor saves the current scope and takes its
 * place, and the destructor puts the saved one back. Scopes must therefore end in reverse order,
 * on the thread that made them.
 */
#include "transformer/JobScope.h"

#include <utility>

namespace {

thread_local JobScope* current_scope = nullptr;

}  // namespace

JobScope::JobScope(const LoadSettings& settings) : settings_(settings), previous_(current_scope) {
  current_scope = this;
}

JobScope::~JobScope() { current_scope = previous_; }

JobScope* JobScope::Current() { return current_scope; }

LoadSettings JobScope::CurrentSettings() {
  return current_scope != nullptr ? current_scope->settings_ : LoadSettings{};
}

void JobScope::AddScript(const std::string& namespace_uri, Script script) {
  // The first declaration of a namespace is the one named.
  scripts_.emplace(namespace_uri, std::move(script));
}

// The pointer refers into the scope's own map, so it must not outlive the scope.
const JobScope::Script* JobScope::ScriptFor(const std::string& namespace_uri) const {
  auto found = scripts_.find(namespace_uri);
  return found != scripts_.end() ? &found->second : nullptr;
}
