// The floor of the engine layer: the one error every database failure raises, and the text of a
// statement that ended because the user cancelled it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace db {

// Every database failure: the engine's diagnostic text, its SQLSTATE and native code, and the
// name of the engine call that failed (empty when the failure is not an engine call's).
class DbError : public std::runtime_error {
public:
    DbError(const std::string& message, std::string sqlState = {}, long nativeError = 0,
            std::string call = {})
        : std::runtime_error(message),
          sqlState_(std::move(sqlState)),
          native_(nativeError),
          call_(std::move(call)) {}
    const std::string& sqlState() const { return sqlState_; }
    long nativeError() const { return native_; }
    const std::string& call() const { return call_; }

private:
    std::string sqlState_;
    long native_;
    std::string call_;
};

// The text of a statement a cancel stopped, on every engine: one the engine stopped (its own
// SQLSTATE, code and call kept in the error) and one stopped before it reached the engine.
inline constexpr const char* kCancelledText = "Operación cancelada por el usuario.";

// The error of a call that a cancel stopped: the cancel's text over the engine's, the engine's
// SQLSTATE, code and call kept.
inline DbError Cancelled(const DbError& engineError) {
    return DbError(kCancelledText, engineError.sqlState(), engineError.nativeError(), engineError.call());
}

}  // namespace db
