#pragma once
// How the analyses report what they are doing: a status text, a bar value and a short wait
// that keeps the user interface alive. The program implements it with the progress window;
// tests, benchmarks and the command-line tool pass a silent one.

#include <string>

namespace nemu {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void set_status(const std::string& text_utf8) = 0; // lab_main
    virtual void set_bar(int value) = 0; // proba, 0..43
    virtual void wait(int milliseconds) = 0; // wait_with_events
};

class SilentProgress final : public Progress {
public:
    void set_status(const std::string&) override {}
    void set_bar(int) override {}
    void wait(int) override {}
};

} // namespace nemu
