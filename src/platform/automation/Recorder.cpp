/*
 * Makes automation objects that write what is asked of them into a log shared through their
 * Recorder. A get or call is logged, then may throw a planned failure, then returns a planned
 * answer or else a new recording object, so chains of calls keep going. Failures and answers are
 * looked up by object name, a dot and the member.
 */
#include "platform/automation/Automation.h"

namespace automation {
namespace {

std::string Arguments(const Args& args) {
    std::string text = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ',';
        text += args[i].describe();
    }
    text += ')';
    return text;
}

// One recording object: every read, write and call becomes one line of the recorder's
// log. The recorder must outlive the objects it made.
class Recording : public Object {
public:
    Recording(Recorder& recorder, std::string name) : recorder_(recorder), name_(std::move(name)) {}

    Variant get(const std::string& member, const Args& args) override { return Answer("get", member, args); }

    void set(const std::string& member, const Args& args, const Variant& value) override {
        // The value goes only into the log: a later get does not return it.
        recorder_.log.push_back(name_ + ".set " + member + Arguments(args) + " = " + value.describe());
        Fail(member);
    }

    Variant call(const std::string& member, const Args& args) override {
        return Answer("call", member, args);
    }

private:
    Variant Answer(const char* kind, const std::string& member, const Args& args) {
        // Logged before Fail can throw, so a failing access still leaves its line.
        recorder_.log.push_back(name_ + "." + kind + " " + member + Arguments(args));
        Fail(member);
        auto it = recorder_.answers.find(name_ + "." + member);
        if (it != recorder_.answers.end()) return it->second;
        // The new object is named after the member alone, so keys for its own members begin with
        // that name.
        return Variant(recorder_.make(member));
    }

    void Fail(const std::string& member) {
        auto it = recorder_.failures.find(name_ + "." + member);
        if (it != recorder_.failures.end()) throw AutomationError(it->second);
    }

    Recorder& recorder_;
    std::string name_;
};

}  // namespace

ObjectPtr Recorder::make(const std::string& name) {
    return std::make_shared<Recording>(*this, name);
}

}  // namespace automation
