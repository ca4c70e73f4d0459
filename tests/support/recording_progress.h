#pragma once
// A Progress that records what an analysis reports, for tests of texts, bar values and waits.

#include <string>
#include <vector>

#include "engine/progress.h"

namespace nemu::testing {

class RecordingProgress final : public nemu::Progress {
public:
    struct Event {
        enum Kind { Status, Bar, Wait } kind;
        std::string text; // Status
        int value = 0; // Bar value or Wait milliseconds
    };

    void set_status(const std::string& text_utf8) override { events.push_back({Event::Status, text_utf8, 0}); }
    void set_bar(int value) override { events.push_back({Event::Bar, {}, value}); }
    void wait(int milliseconds) override { events.push_back({Event::Wait, {}, milliseconds}); }

    // The calls in order as "status:<text>", "bar:<value>" and "wait:<ms>".
    std::vector<std::string> log() const
    {
        std::vector<std::string> out;
        for (const Event& e : events)
            out.push_back(e.kind == Event::Status ? "status:" + e.text
                          : e.kind == Event::Bar  ? "bar:" + std::to_string(e.value)
                                                  : "wait:" + std::to_string(e.value));
        return out;
    }

    std::vector<int> bars() const
    {
        std::vector<int> out;
        for (const Event& e : events)
            if (e.kind == Event::Bar)
                out.push_back(e.value);
        return out;
    }

    std::vector<Event> events;
};

} // namespace nemu::testing
