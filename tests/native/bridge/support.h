/*
 * Builds invocations whose resolver stores each answer, and a host that stores emitted events and
 * theme changes. A test hands the invocation to the code it exercises, then blocks in wait_answer
 * on the shared record. Mutexes guard the lists, since other threads may fill them.
 */
#pragma once
// Test helpers: invocations whose answers are recorded, and a host that records events.
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/runtime.h"
#include "host/host.h"
#include "host/invoke.h"
#include "host/gate.h"

namespace bridge_test {

using json = nlohmann::json;

// Every answer an invocation got (there must be exactly one).
struct Record {
  std::mutex m;
  std::vector<shell::Answer> answers;
  rt::Oneshot<shell::Answer> first;
};

inline std::pair<shell::Invocation, std::shared_ptr<Record>> invocation(std::string command, json args,
                                                                          std::string window = "main") {
  auto record = std::make_shared<Record>();
  shell::Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window = std::move(window);
  // The callback shares ownership of the record, so a late answer still has somewhere to go.
  inv.resolver = shell::Resolver(command, [record](shell::Answer a) {
    {
      std::lock_guard lock(record->m);
      // Copied, as the answer is moved below; storing it before the send means a test woken by
      // wait_answer already finds it listed.
      record->answers.push_back(a);
    }
    record->first.send(std::move(a));
  });
  return {std::move(inv), record};
}

inline shell::Answer wait_answer(const std::shared_ptr<Record>& r) {
  // After ten seconds the caller gets a false "no answer" instead of hanging.
  auto a = r->first.recv_for(std::chrono::seconds(10));
  return a ? *a : shell::Answer{false, "no answer"};
}

inline shell::gate::Caller main_caller() {
  return {"main", "shell://localhost/index.html", true, true};
}

class RecordingHost : public shell::Host {
 public:
  bool emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(m);
    events.emplace_back(std::string(event), payload);
    return true;
  }
  void focus_main() override {}
  void hide_main() override {}
  void exit(int) override {}
  bool has_main_window() override { return window; }
  void set_dark_theme(bool dark) override {
    std::lock_guard lock(m);
    themes.push_back(dark);
  }
  // Not guarded by m, so set it before other threads can ask.
  bool window = false;
  std::vector<bool> themes;
  std::mutex m;
  std::vector<std::pair<std::string, json>> events;
};

}  // namespace bridge_test
