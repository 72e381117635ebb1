// The names completion offers, read from the open connection's catalogue: the tables and
// views when the connection opens, the columns of a table when they are first asked for. The
// reads run on worker threads, never on the window's; what they bring is kept until the
// connection goes or a statement changes the schema. A read that fails leaves nothing to
// offer and says nothing.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/ui/completar/Completador.h"
#include "platform/db/Ado.h"
#include "sql/Efecto.h"

class NombresCatalogo : public QObject, public ProveedorNombres {
    Q_OBJECT
public:
    NombresCatalogo();
    // Waits for the reads under way (their connection's close waits for them too).
    ~NombresCatalogo() override;

    // A connection has opened: what was known goes, and its tables are read. `aSolas`: the
    // engine's driver cannot serve a catalogue read beside a statement (MDB Tools mixes up
    // the pages of the two): each read then waits for its turn (see Turno).
    void Leer(const ado::Catalog& catalogo, bool aSolas = false);
    // The schema has changed: the columns are forgotten and the tables read again (those
    // known are offered until the new list arrives).
    void Releer();
    // The connection goes: everything known goes, and reads under way bring nothing.
    void Olvidar();
    // Whether the tables are being read.
    bool LeyendoTablas() const { return leyendoTablas_; }
    // Called on the worker before each read of the tables (nothing when empty): a test holds
    // a read under way with it.
    static void SetAntesDeLeerTablas(std::function<void()> antes);
    // Taken by a run on the connection, on any thread, for as long as it lasts: where the
    // connection cannot serve a catalogue read beside it, the run waits for a read under way
    // and no read starts until it ends; elsewhere it holds nothing.
    std::unique_lock<std::mutex> Turno();

    QStringList Tablas() override;
    QStringList TablasQueEmpiezan(const QString& prefijo) override;
    // The columns known; when the table's have not been asked for yet, they are read and an
    // empty list is given meanwhile.
    QStringList Columnas(const QString& tabla) override;

signals:
    // Names have arrived from a read.
    void llegaron();

private:
    void LeerTablas();
    // The tables as completion looks them up: indexed and sorted on the worker that read them,
    // so that a catalogue of many thousand tables costs the window nothing but a swap.
    struct TablasLeidas {
        IndiceNombres indice;
        std::map<QString, std::vector<db::CatalogTable>> porNombre;
    };
    static TablasLeidas Indexar(std::vector<db::CatalogTable> tablas);
    void PonerTablas(unsigned generacion, TablasLeidas tablas);
    void PonerColumnas(unsigned generacion, const QString& tabla, QStringList columnas);

    // Runs a read on a worker, in its turn when the connection needs it alone.
    void EnHilo(std::function<void()> lectura);

    std::optional<ado::Catalog> catalogo_;
    std::atomic<bool> aSolas_{false};
    std::mutex turno_;
    // Bumped by every change of connection or schema; a read's result is taken only when it
    // was started under the present value.
    std::atomic<unsigned> generacion_{0};
    bool leyendoTablas_ = false;
    IndiceNombres indice_;
    // The catalogue's tables by their case-folded name (several schemas may hold one name).
    std::map<QString, std::vector<db::CatalogTable>> porNombre_;
    // Columns by the table's name as asked; `pedidas_` those being read.
    std::map<QString, QStringList> columnas_;
    std::set<QString> pedidas_;
    QThreadPool hilos_;
};
