/*
 * Reads table and column names from a database catalogue on worker threads and answers name
 * lookups from what has arrived. A read takes a copy of the catalogue and of the current
 * generation, and posts its result back to this object's thread, where it is dropped if the
 * generation has moved on. The maps and the index have no lock, so the public methods other than
 * Turno must be called on that thread. Columns are read on first demand, and llegaron tells
 * listeners to ask again.
 */
#include "app/ui/completar/NombresCatalogo.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The schemas a name without one most likely means, when several schemas hold a table of
// that name.
int Preferencia(const std::string& esquema) {
    // An empty schema ranks with the defaults, and the match is exact: "Public" gives 1.
    if (esquema.empty() || esquema == "public" || esquema == "dbo" || esquema == "main") return 0;
    return 1;
}

}  // namespace

namespace {

std::mutex antesDeLeerMutex;
std::function<void()> antesDeLeer;

}  // namespace

void NombresCatalogo::SetAntesDeLeerTablas(std::function<void()> antes) {
    const std::lock_guard<std::mutex> lock(antesDeLeerMutex);
    antesDeLeer = std::move(antes);
}

NombresCatalogo::NombresCatalogo() {
    // One thread for the tables, one for a table's columns asked for meanwhile.
    hilos_.setMaxThreadCount(2);
}

NombresCatalogo::~NombresCatalogo() {
    // Reads still queued see the new generation and return at once; the wait is needed because
    // each task holds `this`.
    ++generacion_;
    hilos_.waitForDone();
}

void NombresCatalogo::Leer(const ado::Catalog& catalogo, bool aSolas) {
    // Comes first because it resets the catalogue set just below.
    Olvidar();
    catalogo_ = catalogo;
    aSolas_ = aSolas;
    LeerTablas();
}

std::unique_lock<std::mutex> NombresCatalogo::Turno() {
    return aSolas_ ? std::unique_lock<std::mutex>(turno_) : std::unique_lock<std::mutex>();
}

void NombresCatalogo::EnHilo(std::function<void()> lectura) {
    // The turn is taken before the read runs, so the read's own generation check also sees a
    // change made while it waited.
    hilos_.start([this, lectura = std::move(lectura)] {
        const std::unique_lock<std::mutex> turno = Turno();
        lectura();
    });
}

void NombresCatalogo::Releer() {
    if (!catalogo_) return;
    ++generacion_;
    columnas_.clear();
    // The reads under way will be dropped and never clear their entries; left here, those tables
    // could not be asked for again.
    pedidas_.clear();
    LeerTablas();
}

void NombresCatalogo::Olvidar() {
    ++generacion_;
    catalogo_.reset();
    // A dropped read never reaches PonerTablas, which would otherwise clear this.
    leyendoTablas_ = false;
    indice_ = IndiceNombres();
    porNombre_.clear();
    columnas_.clear();
    pedidas_.clear();
}

void NombresCatalogo::LeerTablas() {
    leyendoTablas_ = true;
    const unsigned generacion = generacion_;
    EnHilo([this, generacion, catalogo = *catalogo_] {
        if (generacion != generacion_) return;  // the connection has changed meanwhile
        std::function<void()> antes;
        {
            const std::lock_guard<std::mutex> lock(antesDeLeerMutex);
            // Copied so that the call runs outside the lock, and one that blocks does not hold up
            // SetAntesDeLeerTablas.
            antes = antesDeLeer;
        }
        if (antes) antes();
        std::vector<db::CatalogTable> tablas;
        try {
            tablas = catalogo.Tables();
        } catch (...) {
            // Quiet: completion then offers no table.
        }
        // Posted after a failed read too, with an empty list, so that leyendoTablas_ is cleared.
        // Indexar runs here on the worker, as the capture is built.
        QMetaObject::invokeMethod(
            this,
            [this, generacion, t = Indexar(std::move(tablas))]() mutable {
                PonerTablas(generacion, std::move(t));
            },
            Qt::QueuedConnection);
    });
}

NombresCatalogo::TablasLeidas NombresCatalogo::Indexar(std::vector<db::CatalogTable> tablas) {
    TablasLeidas leidas;
    QStringList nombres;
    nombres.reserve(static_cast<qsizetype>(tablas.size()));
    for (db::CatalogTable& t : tablas) {
        const QString nombre = QString::fromStdString(t.name);
        nombres.push_back(nombre);
        // "Users" and "users" share the key "users", so its vector holds both.
        leidas.porNombre[nombre.toCaseFolded()].push_back(std::move(t));
    }
    leidas.indice = IndiceNombres(nombres);
    return leidas;
}

void NombresCatalogo::PonerTablas(unsigned generacion, TablasLeidas tablas) {
    if (generacion != generacion_) return;
    leyendoTablas_ = false;
    porNombre_ = std::move(tablas.porNombre);
    indice_ = std::move(tablas.indice);
    emit llegaron();
}

QStringList NombresCatalogo::Tablas() {
    return indice_.QueEmpiezan({});
}

QStringList NombresCatalogo::TablasQueEmpiezan(const QString& prefijo) {
    return indice_.QueEmpiezan(prefijo);
}

QStringList NombresCatalogo::Columnas(const QString& tabla) {
    if (const auto it = columnas_.find(tabla); it != columnas_.end()) return it->second;
    if (!catalogo_ || tabla.isEmpty() || pedidas_.count(tabla)) return {};
    // The catalogue's own spelling and schema: the same name first, then one that differs in
    // letter case only; of several schemas, the default one.
    std::string esquema, nombre = tabla.toStdString();
    const auto hallada = porNombre_.find(tabla.toCaseFolded());
    if (hallada != porNombre_.end()) {
        const std::vector<db::CatalogTable>& candidatas = hallada->second;
        const auto mejor =
            std::min_element(candidatas.begin(), candidatas.end(), [&](const auto& a, const auto& b) {
                const auto rango = [&](const db::CatalogTable& t) {
                    return std::make_pair(t.name == nombre ? 0 : 1, Preferencia(t.schema));
                };
                // Spelling outweighs schema: for "users", ventas.users ranks (0,1) and beats
                // public.Users at (1,0). On a tie the first in catalogue order wins.
                return rango(a) < rango(b);
            });
        esquema = mejor->schema;
        nombre = mejor->name;
    } else if (!leyendoTablas_) {
        // No such table (an alias not resolved, a name being typed): nothing to read.
        return {};
    }
    pedidas_.insert(tabla);
    const unsigned generacion = generacion_;
    EnHilo([this, generacion, catalogo = *catalogo_, esquema, nombre, tabla] {
        if (generacion != generacion_) return;
        QStringList columnas;
        try {
            for (const db::CatalogColumn& c : catalogo.Columns(esquema, nombre))
                columnas.push_back(QString::fromStdString(c.name));
        } catch (...) {
            // Quiet: the table offers no column.
        }
        QMetaObject::invokeMethod(
            this,
            [this, generacion, tabla, c = std::move(columnas)]() mutable {
                PonerColumnas(generacion, tabla, c);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void NombresCatalogo::PonerColumnas(unsigned generacion, const QString& tabla, QStringList columnas) {
    if (generacion != generacion_) return;
    pedidas_.erase(tabla);
    // Kept under the spelling asked for. An empty list from a failed read is kept too, so the
    // table is not read again until Releer or Olvidar.
    columnas_[tabla] = std::move(columnas);
    emit llegaron();
}
