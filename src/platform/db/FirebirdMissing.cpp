// The Firebird backend of a build without the Firebird client: no database opens through it.
#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"

namespace fb {

bool Available() {
    return false;
}

std::unique_ptr<db::Engine> OpenEngine(const std::string&, const std::string&, const std::string&, unsigned) {
    throw db::DbError("Este programa se compiló sin el cliente de Firebird.");
}

}  // namespace fb
