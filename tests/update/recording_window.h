// A LauncherWindow that records every call, for the update-run tests.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "update/launcher_window.h"
#include "update/run_outcome.h"

class RecordingWindow : public LauncherWindow {
  public:
    bool IsStatusLive() override { return !closed; }
    bool IsProgressLive() override { return !closed; }
    void SetStatusText(const std::string& text) override { Record("status " + text); }
    void SetProgressRange(int32_t high) override { Record("range " + std::to_string(high)); }
    void SetProgressPos(int32_t position) override { Record("pos " + std::to_string(position)); }
    void RaiseTopmost() override { Record("raise"); }
    void ShowMissingProgramMessage(const std::string& text) override { Record("message " + text); }
    // Kept, not recorded as an event: the windows show nothing of it.
    void ShowRunOutcome(const RunOutcome& shown) override {
        outcome = shown;
        ++outcomes;
    }
    void RequestClose() override {
        Record("close");
        closed = true;
    }

    // The recorded status texts, in order.
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> texts;
        for (const std::string& event : events) {
            if (event.rfind("status ", 0) == 0) {
                texts.push_back(event.substr(7));
            }
        }
        return texts;
    }

    std::vector<std::string> events;
    bool closed = false;
    RunOutcome outcome;  // the last one shown
    int outcomes = 0;
    // The first event that begins with this text, once recorded, throws std::bad_alloc: memory that
    // runs out in the middle of the worker's sequence. Empty: nothing throws.
    std::string throwAt;

  private:
    // Calls after the close are recorded too, so that a test can see that none came.
    void Record(const std::string& event) {
        events.push_back(event);
        if (!throwAt.empty() && event.rfind(throwAt, 0) == 0) {
            throwAt.clear();
            throw std::bad_alloc();
        }
    }
};
