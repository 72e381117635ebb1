// Helpers for the Firebird tests: the SYSDBA password of the local server, a scratch folder
// the server may write to, databases made in it, and the connection string the window builds
// for a .gdb file.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ibase.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "comun/Fixtures.h"
#include "platform/db/Ado.h"
#include "platform_db/TestDb.h"

namespace fbtest {

// The SYSDBA password the Debian package keeps (ISC_PASSWORD="..."), or empty when unreadable.
inline std::string SysdbaPassword() {
    std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
    std::string line;
    const std::string key = "ISC_PASSWORD=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

inline bool ServerListening() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3050);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// Why the Firebird tests cannot run here, or empty when they can.
inline std::string WhyNotAvailable() {
    if (!ServerListening()) return "no Firebird server on 127.0.0.1:3050 (scripts/services start starts it)";
    if (SysdbaPassword().empty())
        return "the SYSDBA password file /etc/firebird/3.0/SYSDBA.password is not readable";
    return {};
}

// The connection string the main window builds for a .gdb file.
inline std::string GdbString(const std::string& file, const std::string& password) {
    return comun::CadenaGdb(file, password);
}

// A scratch folder open to everyone: the server, running as its own user, makes the files.
class GdbDir : public testdb::ScratchDir {
public:
    GdbDir() { std::filesystem::permissions(path(), std::filesystem::perms::all); }

    // Makes a database file in the folder (UTF8 by default) and returns its full name.
    std::string Create(const std::string& name) const {
        const std::string file = this->file(name);
        std::string sql = "CREATE DATABASE 'localhost:" + file + "' USER 'sysdba' PASSWORD '" +
                          SysdbaPassword() + "' DEFAULT CHARACTER SET UTF8";
        ISC_STATUS_ARRAY status;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr);
        if (status[0] == 1 && status[1]) {
            char text[512] = {};
            const ISC_STATUS* p = status;
            fb_interpret(text, sizeof text, &p);
            throw std::runtime_error("CREATE DATABASE failed: " + std::string(text));
        }
        isc_detach_database(status, &db);
        return file;
    }

    // Makes a database file as above and runs the statements on it as sysdba, through the
    // program's connection object.
    std::string Create(const std::string& name, std::initializer_list<const char*> statements) const {
        const std::string file = Create(name);
        ado::TADOConnection conn;
        conn.SetConnectionString(GdbString(file, SysdbaPassword()));
        conn.Open();
        ado::TADOQuery q(conn);
        for (const char* sql : statements) {
            q.SQL.Clear();
            q.SQL.Add(sql);
            q.ExecSQL();
        }
        return file;
    }
};

}  // namespace fbtest
