// Passwords the program keeps for alias connections: the alias password setting (sent with the
// fixed user) and the password a user typed for a data source's own user. Each lives in the
// desktop's secret store when one is running, keyed by data source name (or by the setting's
// name), and the settings file then holds none; without a secret store it lives in the
// settings file, which is then made readable by its owner only.
#pragma once

#include <string>

// The password sent with the fixed user of alias connections: the one the user wrote into the
// settings file ("ALIAS", "PASSWORD"), else the one kept in the secret store, else
// "plumbtide". A password found in the settings file while a secret store runs is moved there
// and removed from the file.
std::string PasswordAlias();

// The password kept for the own user of the data source `alias`, or the empty text. As for
// the setting, one found in the settings file while a secret store runs is moved there.
std::string PasswordGuardada(const std::string& alias);

// Keeps the password of the data source's own user: in the secret store when one runs (and
// then removes any copy from the settings file), else in the settings file, made readable by
// its owner only. False when it could not be kept: a store that refuses, or a failed write of
// the settings file, is reported in an error box that never shows the password.
bool GuardarPassword(const std::string& alias, const std::string& password);

// `texto` with every occurrence of `password` replaced by asterisks (the text unchanged when
// the password is empty): for error texts that may repeat what was sent.
std::string SinPassword(std::string texto, const std::string& password);
