/*
 * Keeps passwords in the desktop's secret service through libsecret. Lookup, Store and Clear each
 * turn the Key into a fresh attribute table, make one blocking call with the shared schema, and
 * fold any GError into their return value, so callers learn that a call failed but not why.
 * Available is a separate probe of the session bus; the other three do not call it themselves.
 */
#include "platform/secrets/SecretStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

namespace secrets {

namespace {

// Every password of the program, named by the attributes of Key.
const SecretSchema* Schema() {
    // The schema name is matched along with the attributes, so changing it would hide passwords
    // already stored. A Key may use only the three attribute names listed here; the null entry
    // ends the list.
    static const SecretSchema schema = {"org.trevanta.Password",
                                        SECRET_SCHEMA_NONE,
                                        {{"dsn", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"settings-file", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The table owns duplicates of the strings and frees them itself, so it does not depend on the
// Key's lifetime. The caller must unref it.
GHashTable* Attributes(const Key& key) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (const auto& [name, value] : key.attributes)
        g_hash_table_insert(table, g_strdup(name.c_str()), g_strdup(value.c_str()));
    return table;
}

// A session bus is named in the environment, or sits where the desktop puts it. Without
// one, GLib would try to launch a bus of its own: that is not asked for here.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    // With XDG_RUNTIME_DIR at /run/user/1000 this tests /run/user/1000/bus, which must exist and
    // be a socket.
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool Available() {
    if (!SessionBusNamed()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // A bus that goes away must not end the program (GLib's default for this connection).
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The question goes to the bus itself, so it does not start the secret service: one that is
    // not running yet counts as unavailable. The wait is limited to 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    bool owned = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    } else {
        g_clear_error(&error);
    }
    g_object_unref(bus);
    return owned;
}

// A missing password and a failed call both give nullopt; a stored empty password gives an empty
// string.
std::optional<std::string> Lookup(const Key& key) {
    GError* error = nullptr;
    GHashTable* attributes = Attributes(key);
    gchar* password = secret_password_lookupv_sync(Schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error || !password) {
        g_clear_error(&error);
        if (password) secret_password_free(password);
        return std::nullopt;
    }
    std::string result(password);
    secret_password_free(password);
    return result;
}

bool Store(const Key& key, const std::string& label, const std::string& password) {
    GError* error = nullptr;
    GHashTable* attributes = Attributes(key);
    // An item with the same attributes is overwritten, not duplicated.
    const gboolean ok = secret_password_storev_sync(Schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), password.c_str(), nullptr, &error);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    return ok;
}

bool Clear(const Key& key) {
    GError* error = nullptr;
    GHashTable* attributes = Attributes(key);
    secret_password_clearv_sync(Schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // The call returns FALSE also when nothing matched, so success is read from the error:
    // clearing an absent password yields true.
    const bool ok = error == nullptr;
    g_clear_error(&error);
    return ok;
}

}  // namespace secrets
