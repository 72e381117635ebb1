// Names completed from the database in the editor: Ctrl+Space, or a "." typed after a table's
// name or alias, offers table and view names or a table's columns in a list under the cursor.
// The names come from a provider (the connection's catalogue plugs in there); the editor
// only asks it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sql/Nombres.h"

class QCompleter;
class QPlainTextEdit;
class QStringListModel;

// What the completion asks of the database's catalogue. Answers may be empty (not read yet,
// or no such table); they must come fast, from what has been read already.
class ProveedorNombres {
public:
    virtual ~ProveedorNombres() = default;
    // The names of the tables and views.
    virtual QStringList Tablas() = 0;
    // The names of the tables and views that begin with `prefijo` (letter case ignored).
    virtual QStringList TablasQueEmpiezan(const QString& prefijo);
    // The names of the columns of one table (as the statement writes it).
    virtual QStringList Columnas(const QString& tabla) = 0;
};

// Names kept sorted by their case-folded form, so that the names beginning with a prefix are
// found by a binary search instead of a walk over all of them (a catalogue may hold tens of
// thousands of tables, and the list follows every key typed).
class IndiceNombres {
public:
    IndiceNombres() = default;
    // The names, a repeated one kept once.
    explicit IndiceNombres(const QStringList& nombres);
    // The names that begin with `prefijo`, letter case ignored, in case-insensitive order.
    QStringList QueEmpiezan(const QString& prefijo) const;
    std::size_t size() const { return nombres_.size(); }

private:
    std::vector<std::pair<QString, QString>> nombres_;  // (folded, as written), by folded
};

// What is being completed at a place of a statement.
struct ContextoNombre {
    QString prefijo;      // the part of the name typed so far
    int inicio = 0;       // where that part starts in the text
    QString calificador;  // the name before the ".", when there is one
};

// The name being typed at `cursor` in `texto`.
ContextoNombre ContextoEn(const QString& texto, int cursor);
// The tables a statement names after FROM, JOIN, UPDATE or INTO, by their aliases (an alias
// of its own or the table's own name, in lower case) .
std::map<QString, QString> AliasDeTablas(const QString& sentencia);
// The names to offer: after "x." the columns of the table x names (an alias resolved);
// otherwise the tables and the columns of the tables the statement names. Sorted, without
// repeats, those that begin with the prefix (letter case ignored).
QStringList Candidatos(ProveedorNombres& proveedor, const QString& sentencia, const ContextoNombre& contexto);

class Completador : public QObject {
    Q_OBJECT
public:
    explicit Completador(QPlainTextEdit* editor);
    ~Completador() override;

    // The provider of names (nullptr: none, nothing is offered). Not owned.
    void SetProveedor(ProveedorNombres* proveedor) { proveedor_ = proveedor; }
    // How the engine on the other end reads names (the quotes a chosen name may need).
    void SetReglas(const ReglasNombres& reglas) { reglas_ = reglas; }
    // Offers the names for the place of the cursor; false when there is none to offer.
    bool Ofrecer();
    // The provider has learnt names: the list is offered again when it shows, or when the
    // last offer found nothing and the text and the cursor have not moved since.
    void Renovar();
    QCompleter* Lista() const { return completer_; }

private:
    void Insertar(const QString& nombre);
    // Tells assistive technology the name the list stands on.
    void AnunciarActual();
    QPlainTextEdit* editor_;
    ProveedorNombres* proveedor_ = nullptr;
    ReglasNombres reglas_;
    // The last offer that found nothing: where the cursor was, in which revision of the text.
    bool pendiente_ = false;
    int posPendiente_ = -1;
    int revisionPendiente_ = -1;
    QCompleter* completer_;
    QStringListModel* modelo_;
    bool anunciando_ = false;  // the list's moves are told to assistive technology
    bool ofreciendo_ = false;  // the list is being filled and shown: told once, at the end
    ContextoNombre contexto_;
};
