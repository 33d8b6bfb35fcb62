#pragma once
// A shell::Host that records what module code asks of the window shell, for tests without a window.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace testing_host {

struct Call {
  std::string what;  // "emit", "focus", "hide", "exit", "fullscreen", "theme", "tune"
  std::string event;
  nlohmann::json payload;
  int code = 0;
  std::chrono::steady_clock::time_point at;
};

class FakeHost final : public shell::Host {
 public:
  FakeHost() { shell::set_host(this); }
  ~FakeHost() override { shell::set_host(nullptr); }

  bool emit_succeeds = true;
  bool window = false;  // whether a main window exists

  bool emit(std::string_view event, const nlohmann::json& payload) override {
    record({"emit", std::string(event), payload});
    return emit_succeeds;
  }
  void focus_main() override { record({"focus"}); }
  void hide_main() override { record({"hide"}); }
  void exit(int code) override {
    Call c{"exit"};
    c.code = code;
    record(std::move(c));
  }

  bool has_main_window() override { return window; }
  void set_fullscreen(bool enter) override { record({"fullscreen", {}, enter}); }
  void set_dark_theme(bool dark) override { record({"theme", {}, dark ? "dark" : "light"}); }
  void tune_view(const shell::ViewTuning& t) override {
    record({"tune", {}, {{"cacheModel", static_cast<int>(t.cache_model)}, {"pageCache", t.page_cache}}});
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }
  // The calls as short texts: "emit <event> <payload>", "focus", ...
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    for (auto& c : calls()) {
      if (c.what == "emit") {
        out.push_back("emit " + c.event + " " + c.payload.dump());
      } else if (c.what == "exit") {
        out.push_back("exit " + std::to_string(c.code));
      } else if (!c.payload.is_null()) {
        out.push_back(c.what + " " + c.payload.dump());
      } else {
        out.push_back(c.what);
      }
    }
    return out;
  }
  // Waits until `count` calls have been made (from any thread); false when the time ran out first.
  bool wait_for_calls(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  }
  void clear() {
    std::lock_guard lock(m_);
    calls_.clear();
  }

 private:
  void record(Call c) {
    c.at = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(m_);
      calls_.push_back(std::move(c));
    }
    changed_.notify_all();
  }
  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
};

}  // namespace testing_host
