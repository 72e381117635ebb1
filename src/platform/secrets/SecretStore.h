// Passwords kept in the desktop's secret store (the Secret Service on the session bus, as
// GNOME Keyring and KeePassXC provide it), each found by its attributes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace secrets {

// Which password: attribute names and values. The names a program's passwords may use are
// "dsn" (a data source's password), "setting" (a password setting of the program) and
// "settings-file" (the settings file the password belongs to).
struct Key {
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Whether a secret store is running on the session bus now. Nothing is started: without a
// session bus, or with no service holding the Secret Service's name, this is false.
bool Available();

// The kept password, or nothing when there is none or the store cannot be asked.
std::optional<std::string> Lookup(const Key& key);

// Keeps the password under the key (replacing an earlier one) in the store's default
// collection; `label` is what the store shows the user. False when it was not kept.
bool Store(const Key& key, const std::string& label, const std::string& password);

// Forgets the password of the key; true when none is left.
bool Clear(const Key& key);

}  // namespace secrets
