// The settings file: one value of an INI-style profile file read or written, the error box
// of a failed write, and the folder that holds the program's settings file.
#pragma once

#include <string>

// The value of key `clave` in section `seccion` of the file `rutaIni` (the program's
// settings file when `rutaIni` is empty). Section and key names compare without regard to
// letter case. A missing, unreadable or unparsable file, section or key, and a stored value
// of exactly "%", read as the empty text. A value reads as at most 199 characters. A UTF-8
// byte-order mark at the start of the file is skipped.
std::string LeerIni(const std::string& rutaIni, const std::string& seccion, const std::string& clave);

// Writes `dato` as the value of key `clave` in section `seccion` of the file `rutaIni` (the
// program's settings file when empty), replacing an earlier value, creating the file, section
// and key when needed. The file is replaced as a whole (a temporary file beside it, then a
// rename), so it is never left half-written; a byte-order mark at its start is kept. A write
// that would make the file larger than a settings file may be (1 MiB) is refused. A failure
// shows the four-line error box and returns, the file as it was; nothing is raised.
void EscribirIni(const std::string& rutaIni, const std::string& seccion, const std::string& clave,
                 const std::string& dato);

// Makes the settings file `rutaIni` (the program's settings file when empty) readable and
// writable by its owner only. Only a regular file is changed (through a symbolic link too):
// a folder or anything else found under that name keeps its mode. True when done.
bool HacerPrivadoIni(const std::string& rutaIni);

// A modal message box of the error kind with one OK button.
void MostrarError(const std::string& mensaje);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. No trailing "/".
std::string DirectorioWindows();

// The settings file of the program at `rutaPrograma`: DirectorioWindows(), "/", then the
// program's file name with its extension replaced by ".ini" (or ".ini" appended).
std::string ArchivoIniDe(const std::string& rutaPrograma);

// The settings file of the running program (its path from /proc/self/exe), worked out
// afresh on every call.
std::string ArchivoIniSistema();
