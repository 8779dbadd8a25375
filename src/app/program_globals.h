// The objects that live for the whole run, built in a fixed order before the program's loop
// and destroyed in the reverse order after it: the application object first of the program's
// own, the thread creator, the global lists and caches last.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class App;
}

class CProgramGlobals {
public:
  using AppFactory = std::function<std::unique_ptr<plat::App>()>;

  // Builds every object in order; the factory makes the application object.
  explicit CProgramGlobals(const AppFactory& makeApp);
  ~CProgramGlobals();  // destroys them in reverse order
  CProgramGlobals(const CProgramGlobals&) = delete;
  CProgramGlobals& operator=(const CProgramGlobals&) = delete;

  plat::App& App() { return *app_; }
  // "built <name>" and "destroyed <name>" in the order they happened (for tests).
  static std::vector<std::string>& Log();

private:
  void Add(const char* name, const std::function<void()>& build, std::function<void()> destroy);

  std::unique_ptr<plat::App> app_;
  std::vector<std::pair<const char*, std::function<void()>>> destroyers_;
};
