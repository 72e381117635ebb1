// A MariaDB query of 1,000,000 rows x 5 columns read as text to its end, once through the
// engine over MariaDB's client library and once through the engine over the MariaDB ODBC
// driver (the reference), on the server scripts/services starts. Prints the CPU time of each
// and the resident growth while each reads: the client library streams the rows, the ODBC
// driver holds the whole result.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../comun/Medidas.h"
#include "platform/db/Ado.h"
#include "platform/db/Engine.h"
#include "platform/db/Odbc.h"

namespace {

struct Medida {
    double cpu = 0;
    long long crecimiento = 0;  // the largest resident growth seen while reading
    long long filas = 0, bytes = 0;
};

Medida Leer(db::Engine& engine, const std::string& sql) {
    Medida m;
    auto statement = engine.NewStatement();
    const long long antes = bench::Residente();
    const double c0 = bench::Cpu();
    auto cursor = statement->Open(sql);
    for (; !cursor->eof(); cursor->Next()) {
        for (const db::Cell& c : cursor->cells()) m.bytes += static_cast<long long>(c.size);
        if (++m.filas % 20000 == 0) m.crecimiento = std::max(m.crecimiento, bench::Residente() - antes);
    }
    m.cpu = bench::Cpu() - c0;
    m.crecimiento = std::max(m.crecimiento, bench::Residente() - antes);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const long long filas = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string cadena =
        "DRIVER={MariaDB Unicode};Server=127.0.0.1;Port=13306;Database=trevanta;UID=sysdba;PWD=plumbtide;";
    const std::string sql =
        "select seq, concat('cliente número ', seq % 9973), seq % 1000, (seq % 10000) / 100.0, "
        "date('2000-01-01') + interval (seq % 9000) day from seq_1_to_" +
        std::to_string(filas);
    try {
        const std::unique_ptr<db::Engine> nuestro = db::Engine::Open(cadena, 10);
        const std::unique_ptr<db::Engine> odbc = odbc::OpenEngine(db::Resolve(cadena), 10);
        // Ours first: its small growth leaves no freed memory the reference could reuse.
        std::vector<Medida> nuestras, referencias;
        for (int i = 0; i < 3; ++i) {
            nuestras.push_back(Leer(*nuestro, sql));
            referencias.push_back(Leer(*odbc, sql));
        }
        const auto menor = [](const std::vector<Medida>& v) {
            return std::min_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.cpu < b.cpu; })->cpu;
        };
        const Medida& n = nuestras.front();
        const Medida& r = referencias.front();
        if (n.filas != filas || r.filas != filas || n.bytes != r.bytes) {
            std::cerr << "the two reads differ: " << n.filas << " / " << r.filas << " rows, " << n.bytes
                      << " / " << r.bytes << " bytes\n";
            return 1;
        }
        std::cout << "rows read:                      " << filas << " (" << n.bytes << " bytes of text)\n"
                  << "CPU seconds, least of 3:        client library " << menor(nuestras) << ", ODBC "
                  << menor(referencias) << "\n"
                  << "resident growth, first read:    client library " << n.crecimiento << " bytes, ODBC "
                  << r.crecimiento << " bytes\n"
                  << "mariadb memory "
                  << static_cast<double>(n.crecimiento) / static_cast<double>(r.crecimiento) << "\n"
                  << "mariadb ratio " << menor(nuestras) / menor(referencias) << "\n";
    } catch (const ado::DbError& e) {
        std::cerr << "MariaDB on 127.0.0.1:13306 (scripts/services starts it): " << e.what() << '\n';
        return 1;
    }
    return 0;
}
