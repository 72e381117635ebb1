/*
 * Implements the tagged value that automation calls exchange and the table of servers that can be
 * created by program id. A value's tag decides which field is read, and a conversion the tag does
 * not allow throws an AutomationError that quotes describe(). The registry pairs each id with a
 * probe and a factory, and create() consults the probe before it runs the factory.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/automation/Automation.h"

namespace automation {

Variant::Variant(bool v) : type_(Type::Bool), b_(v) {}
Variant::Variant(std::int16_t v) : type_(Type::Int16), i_(v) {}
Variant::Variant(std::int32_t v) : type_(Type::Int32), i_(v) {}
Variant::Variant(double v) : type_(Type::Double), d_(v) {}
Variant::Variant(std::string v) : type_(Type::String), s_(std::move(v)) {}
// Without this overload a string literal would convert to bool, a built-in conversion that wins
// over std::string. A null pointer becomes an empty text.
Variant::Variant(const char* v) : type_(Type::String), s_(v ? v : "") {}
Variant::Variant(ObjectPtr v) : type_(Type::Object), o_(std::move(v)) {}

Variant Variant::Array(std::vector<Variant> items) {
    Variant v;
    v.type_ = Type::Array;
    v.a_ = std::make_shared<std::vector<Variant>>(std::move(items));
    return v;
}

namespace {
// Being noreturn, it lets the conversions end a switch branch without a return value.
[[noreturn]] void Mismatch(const Variant& v, const char* wanted) {
    throw AutomationError("Type mismatch: " + v.describe() + " is not " + wanted);
}
}  // namespace

bool Variant::toBool() const {
    switch (type_) {
        case Type::Bool:
            return b_;
        case Type::Int16:
        case Type::Int32:
            return i_ != 0;
        case Type::Double:
            return d_ != 0.0;
        default:
            Mismatch(*this, "a boolean");
    }
}

std::int32_t Variant::toInt() const {
    switch (type_) {
        case Type::Bool:
            // True is -1, as in automation's own VARIANT_TRUE.
            return b_ ? -1 : 0;
        case Type::Int16:
        case Type::Int32:
            return i_;
        case Type::Double:
            // The range is tested before the cast, which is undefined for values that do not fit.
            // 3.0 gives 3; 2.5 throws, and so does NaN, which never equals itself.
            if (std::nearbyint(d_) == d_ && d_ >= std::numeric_limits<std::int32_t>::min() &&
                d_ <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(d_);
            Mismatch(*this, "a 32-bit integer");
        default:
            Mismatch(*this, "an integer");
    }
}

// Stricter than toInt: a boolean is refused here.
double Variant::toDouble() const {
    switch (type_) {
        case Type::Int16:
        case Type::Int32:
            return i_;
        case Type::Double:
            return d_;
        default:
            Mismatch(*this, "a number");
    }
}

// The reference points into this value, so it must not outlive it.
const std::string& Variant::toString() const {
    if (type_ != Type::String) Mismatch(*this, "a text");
    return s_;
}

ObjectPtr Variant::toObject() const& {
    if (type_ != Type::Object) Mismatch(*this, "an object");
    return o_;
}

// Moves the object out instead of copying it (no reference count touched twice).
ObjectPtr Variant::toObject() && {
    if (type_ != Type::Object) Mismatch(*this, "an object");
    // The tag stays Object, so the emptied value then describes itself as OBJ(null).
    return std::move(o_);
}

const std::vector<Variant>& Variant::toArray() const {
    if (type_ != Type::Array) Mismatch(*this, "an array");
    return *a_;
}

std::string Variant::describe() const {
    switch (type_) {
        case Type::Empty:
            return "EMPTY";
        case Type::Bool:
            return b_ ? "BOOL(true)" : "BOOL(false)";
        case Type::Int16:
            return "I2(" + std::to_string(i_) + ")";
        case Type::Int32:
            return "I4(" + std::to_string(i_) + ")";
        case Type::Double: {
            char buf[64];
            // 17 significant digits tell any two different doubles apart, at the price of showing
            // 0.1 as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "R8(%.17g)", d_);
            return buf;
        }
        case Type::String:
            return "STR(\"" + s_ + "\")";
        case Type::Object:
            return o_ ? "OBJ" : "OBJ(null)";
        case Type::Array:
            return "ARRAY[" + std::to_string(a_->size()) + "]";
    }
    return "?";
}

bool Variant::operator==(const Variant& other) const {
    // Nothing is converted for comparison: an Int16 of 1 differs from an Int32 of 1.
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Empty:
            return true;
        case Type::Bool:
            return b_ == other.b_;
        case Type::Int16:
        case Type::Int32:
            return i_ == other.i_;
        case Type::Double:
            return d_ == other.d_;
        case Type::String:
            return s_ == other.s_;
        case Type::Object:
            // Identity, not content: two objects are equal when both pointers refer to the same
            // one, or both are null.
            return o_ == other.o_;
        case Type::Array:
            // Compares lengths, then items in order through this same operator, so nested arrays
            // work too.
            return *a_ == *other.a_;
    }
    return false;
}

Registry& Registry::global() {
    static Registry registry;
    return registry;
}

void Registry::add(const std::string& progId, Probe known, Factory make) {
    // Adding an id again replaces its earlier entry.
    entries_[progId] = {std::move(known), std::move(make)};
}

void Registry::remove(const std::string& progId) {
    entries_.erase(progId);
}

void Registry::clear() {
    entries_.clear();
}

bool Registry::known(const std::string& progId) const {
    auto it = entries_.find(progId);
    if (it == entries_.end()) return false;
    try {
        // An entry without a probe counts as known; a probe that throws counts as not known.
        return !it->second.known || it->second.known();
    } catch (...) {
        return false;
    }
}

ObjectPtr Registry::create(const std::string& progId) const {
    auto it = entries_.find(progId);
    // The probe runs anew on each call, so the result follows its current answer. Both an
    // unregistered id and a refusing probe give the same error.
    if (it == entries_.end() || !known(progId))
        throw AutomationError("Invalid class string: " + progId + " is not installed");
    ObjectPtr object = it->second.make();
    // A factory may report failure by returning null; callers get an exception instead and never a
    // null object.
    if (!object) throw AutomationError("The server of " + progId + " could not be started");
    return object;
}

}  // namespace automation
