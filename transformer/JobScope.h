// What the XML layer needs to know about the job being run on this thread:
// how documents are loaded (DTDs, blank text) and which script elements the
// stylesheet and its modules declare. The process-wide loaders of XmlSetup
// read it, so that document() and xsl:import load as the job's own files do.
#pragma once

#include <map>
#include <string>

struct LoadSettings {
  bool load_dtd = false;         // read local external DTDs (never the network)
  bool keep_whitespace = false;  // keep whitespace-only text of data documents
};


class JobScope {
 public:
  // Makes `settings` the current job's settings on this thread until the
  // scope ends (scopes nest; the outer one comes back).
  explicit JobScope(const LoadSettings& settings);
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;
  ~JobScope();

  // The innermost live scope of this thread, or null.
  static JobScope* Current();
  // The current settings, or the defaults outside any scope.
  static LoadSettings CurrentSettings();

  const LoadSettings& Settings() const { return settings_; }

  // A script element: the prefix it implements and its place ("FILE line N").
  struct Script {
    std::string prefix;
    std::string place;
  };
  // Script elements by the namespace URI of their implements-prefix: their
  // functions are never available, and calling one fails naming the place.
  void AddScript(const std::string& namespace_uri, Script script);
  const Script* ScriptFor(const std::string& namespace_uri) const;

 private:
  LoadSettings settings_;
  std::map<std::string, Script> scripts_;
  JobScope* previous_;
};
