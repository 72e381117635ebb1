// Late-bound automation: a variant value, an object driven by member name, and a
// registry of program identifiers that knows which servers exist and makes them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// Raised by every automation failure: an unknown member, a bad argument, a server
// that cannot start. The message is meant for the user.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Variant {
public:
    enum class Type { Empty, Bool, Int16, Int32, Double, String, Object, Array };

    Variant() = default;
    Variant(bool v);
    Variant(std::int16_t v);
    Variant(std::int32_t v);
    Variant(double v);
    Variant(std::string v);
    Variant(const char* v);
    Variant(ObjectPtr v);
    static Variant Array(std::vector<Variant> items);

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }

    // Conversions raise AutomationError when the value cannot be converted.
    bool toBool() const;
    std::int32_t toInt() const;                   // Bool, Int16, Int32, integral Double
    double toDouble() const;                      // any number
    const std::string& toString() const;          // String only
    ObjectPtr toObject() const&;                  // Object only (may be null)
    ObjectPtr toObject() &&;                      // the same, taken from a value about to go
    const std::vector<Variant>& toArray() const;  // Array only

    // A short typed rendering for logs and tests, e.g. I2(-4167), I4(1), R8(2.5),
    // BOOL(true), STR("abc"), OBJ, ARRAY[0], EMPTY.
    std::string describe() const;

    bool operator==(const Variant& other) const;

private:
    Type type_ = Type::Empty;
    bool b_ = false;
    std::int32_t i_ = 0;
    double d_ = 0.0;
    std::string s_;
    ObjectPtr o_;
    std::shared_ptr<std::vector<Variant>> a_;
};

using Args = std::vector<Variant>;

// An automation object, reached by member name only.
class Object {
public:
    virtual ~Object() = default;
    // Property read, with or without arguments (Excel's Cells(r, c), Workbooks(1)).
    virtual Variant get(const std::string& member, const Args& args = {}) = 0;
    // Property write, with or without arguments (Cells(r, c) := value).
    virtual void set(const std::string& member, const Args& args, const Variant& value) = 0;
    void set(const std::string& member, const Variant& value) { set(member, {}, value); }
    // Method call.
    virtual Variant call(const std::string& member, const Args& args = {}) = 0;
};

// Program identifiers and their servers (the stand-in for the system's class registry).
class Registry {
public:
    using Probe = std::function<bool()>;
    using Factory = std::function<ObjectPtr()>;

    // The registry the program uses; the program registers the servers of this build in
    // it at start (RegistrarServidores, src/export/Servidores.h).
    static Registry& global();

    void add(const std::string& progId, Probe known, Factory make);
    void remove(const std::string& progId);
    void clear();

    // Whether the identifier names a server present on this machine.
    bool known(const std::string& progId) const;
    // Makes a new object of that server; AutomationError when unknown or when it fails.
    ObjectPtr create(const std::string& progId) const;

private:
    struct Entry {
        Probe known;
        Factory make;
    };
    std::map<std::string, Entry> entries_;
};

// A scratch object for tests: records every call into a shared log, one line per call,
// e.g. `app.get Workbooks()`, `ws.set Cells(I4(1),I4(2)) = STR("x")`, `doc.call Foo()`,
// and answers reads and calls with new recording objects named after the member (or with
// values given). A call listed in `failures` is logged, then raises AutomationError with
// the given message. The recorder must outlive the objects it makes.
class Recorder {
public:
    std::vector<std::string> log;
    // Values to answer for "object.member" instead of a new recording object.
    std::map<std::string, Variant> answers;
    // "object.member" that must fail with AutomationError.
    std::map<std::string, std::string> failures;

    ObjectPtr make(const std::string& name);
};

}  // namespace automation
