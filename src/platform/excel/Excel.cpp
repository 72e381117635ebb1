/*
 * Answers the part of Excel's automation model needed to fill workbooks, with no Excel behind it.
 * CrearAplicacion gives the root object; from there each get or call picks a member by name and
 * hands out the next object down, from workbooks to sheets, ranges and format parts. These objects
 * are thin views: values and formats live in the shared Libro and its Hoja sheets. Nothing reaches
 * the disk until Visible turns true, when the workbooks are saved as .xlsx files and passed to the
 * opener. Errors are raised as AutomationError.
 */
#include "platform/excel/Excel.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/automation/Text.h"
#include "platform/excel/Libro.h"
#include "platform/files/SafeFile.h"

namespace excel {

using automation::Args;
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;

namespace {

// One opener for the whole process, made on first use. While it is empty, Mostrar falls back to
// the default program.
Abridor& AbridorActual() {
    static Abridor abridor;
    return abridor;
}

// Member names compare without regard to case. Every call to the server compares its member
// against several names: the length and then the bytes as given settle most of them.
bool Igual(std::string_view a, std::string_view b) {
    const std::size_t n = b.size();
    if (a.size() != n) return false;
    if (std::memcmp(a.data(), b.data(), n) == 0) return true;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        // Only ASCII letters are folded: "VALUE" equals "Value", but an accented letter in a
        // sheet's name must match byte for byte.
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

// It does not return, which is why the switch cases and the functions below can end with it and
// need no break or return.
[[noreturn]] void Desconocido(const char* clase, const std::string& miembro) {
    throw AutomationError("Unknown name: " + std::string(clase) + " has no member \"" + miembro + "\"");
}

// The member's name is a view: a call that passes a literal builds no string unless it fails.
void SinArgumentos(std::string_view miembro, const Args& args) {
    if (!args.empty()) throw AutomationError("Wrong number of arguments for " + std::string(miembro));
}

// Counts i from 0 and checks only that this argument is present. A caller that wants an exact
// number of arguments checks that itself, as LibrosObj::Item does.
std::int32_t Indice(std::string_view miembro, const Args& args, std::size_t i) {
    if (args.size() <= i) throw AutomationError("Wrong number of arguments for " + std::string(miembro));
    return args[i].toInt();
}

// A plain decimal number: optional "-", an integer part without leading zeros, an optional
// fraction, an optional exponent, at most 15 significant digits (all a cell keeps exactly).
bool EsNumero(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    std::size_t inicioEntero = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t entero = i - inicioEntero;
    // "0" and "0.5" pass, while "007" and ".5" do not, so codes with leading zeros stay text and
    // keep their digits.
    if (entero == 0 || (entero > 1 && s[inicioEntero] == '0')) return false;
    std::size_t significativas = s[inicioEntero] == '0' ? 0 : entero;
    bool ceros = significativas == 0;  // still in the leading zeros
    if (i < n && s[i] == '.') {
        ++i;
        std::size_t inicio = i;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Zeros before the first other digit carry no precision: "0.00120" counts 1, 2 and the
            // last 0, three digits in all. Later zeros do count.
            if (ceros && s[i] == '0') continue;
            ceros = false;
            ++significativas;
        }
        if (i == inicio) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t inicio = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == inicio || i - inicio > 3) return false;
    }
    if (i != n || significativas > 15) return false;
    double valor = 0.0;
    // The shape is right by now, but the value may still be out of range: "1e999" passes the
    // checks above and fails here. from_chars ignores the locale, so the decimal sign is a point
    // everywhere.
    auto [fin, ec] = std::from_chars(s.data(), s.data() + n, valor);
    return ec == std::errc() && fin == s.data() + n && std::isfinite(valor);
}

std::string NumeroComoTexto(double valor) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 becomes "0.1" and LeerValor gets the exact number back. The text has no closing zero,
    // hence the end pointer.
    auto [fin, ec] = std::to_chars(buffer, buffer + sizeof buffer, valor);
    return std::string(buffer, fin);
}

// A colour given as 0x00BBGGRR, as 0xRRGGBB.
std::uint32_t ColorRGB(const Variant& v, const char* propiedad) {
    double d = v.toDouble();
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(d >= 0 && d <= 0xFFFFFF) || std::nearbyint(d) != d)
        throw AutomationError(std::string("Unable to set the Color property of the ") + propiedad + " class");
    auto c = static_cast<std::uint32_t>(d);
    // Swaps the outer bytes and keeps the middle one: 255, which is 0x0000FF and red for Excel,
    // becomes 0xFF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

Variant ColorExcel(std::uint32_t rgb) {
    // The same swap is its own inverse, so 0xFF0000 goes back to 255.
    return Variant(static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)));
}

class Aplicacion;

// A range: one cell, a whole column or all cells of a sheet.
class Rango : public automation::Object, public std::enable_shared_from_this<Rango> {
public:
    enum class Tipo { Celda, Columna, Todas };
    Rango(std::shared_ptr<Libro> libro, Hoja& hoja, Tipo tipo, std::uint32_t fila, std::uint32_t columna)
        : libro_(std::move(libro)), hoja_(hoja), tipo_(tipo), fila_(fila), columna_(columna) {}

    Variant get(const std::string& m, const Args& args) override;
    void set(const std::string& m, const Args& args, const Variant& valor) override;
    Variant call(const std::string& m, const Args& args) override { return get(m, args); }

    // Changes the format of the cell.
    template <class F>
    void Formatear(const char* clase, const char* propiedad, F&& cambio) {
        if (tipo_ != Tipo::Celda)
            throw AutomationError(std::string("Unable to set the ") + propiedad + " property of the " +
                                  clase + " class: only single cells are formatted by this server");
        // The change is made on a copy, which is registered and whose number is then given to the
        // cell. Changing the registered format in place would also reach other cells that carry
        // its number.
        Formato f = libro_->FormatoN(hoja_.FormatoDe(fila_, columna_));
        cambio(f);
        hoja_.PonerFormato(fila_, columna_, libro_->Registrar(f));
    }
    const Formato& FormatoActual() const { return libro_->FormatoN(hoja_.FormatoDe(fila_, columna_)); }

private:
    std::shared_ptr<Libro> libro_;  // keeps the sheet alive
    // A bare reference into the workbook: it needs libro_ to live as long as this object, and the
    // sheet to stay at its address when others are added.
    Hoja& hoja_;
    Tipo tipo_;
    std::uint32_t fila_;
    std::uint32_t columna_;
};

// Interior, Font and Borders of a range: a view on its format.
class Parte : public automation::Object {
public:
    enum class Tipo { Interior, Fuente, Bordes };
    // Holding the range, not a format, means that each get sees the cell's format of that moment,
    // and that a part stays usable after the caller drops the range.
    Parte(std::shared_ptr<Rango> rango, Tipo tipo) : rango_(std::move(rango)), tipo_(tipo) {}

    Variant get(const std::string& m, const Args& args) override {
        SinArgumentos(m, args);
        // Properties that were not set answer with defaults: white for the fill, black for the
        // text and 11 for the size.
        const Formato& f = rango_->FormatoActual();
        switch (tipo_) {
            case Tipo::Interior:
                if (Igual(m, "Color")) return ColorExcel(f.colorFondo.value_or(0xFFFFFF));
                Desconocido("Interior", m);
            case Tipo::Fuente:
                if (Igual(m, "Bold")) return Variant(f.negrita);
                if (Igual(m, "Color")) return ColorExcel(f.colorFuente.value_or(0));
                if (Igual(m, "Size")) return Variant(f.tamanio > 0 ? f.tamanio : 11.0);
                Desconocido("Font", m);
            case Tipo::Bordes:
                if (Igual(m, "Weight")) return Variant(static_cast<std::int32_t>(PesoExcel(f.borde)));
                Desconocido("Borders", m);
        }
        Desconocido("Object", m);
    }

    void set(const std::string& m, const Args& args, const Variant& v) override {
        SinArgumentos(m, args);
        // In each case the value is converted and checked before Formatear runs, so a refused
        // value leaves the cell's format as it was.
        switch (tipo_) {
            case Tipo::Interior:
                if (Igual(m, "Color")) {
                    std::uint32_t c = ColorRGB(v, "Interior");
                    return rango_->Formatear("Interior", "Color", [&](Formato& f) { f.colorFondo = c; });
                }
                Desconocido("Interior", m);
            case Tipo::Fuente:
                if (Igual(m, "Bold")) {
                    bool b = v.toBool();
                    return rango_->Formatear("Font", "Bold", [&](Formato& f) { f.negrita = b; });
                }
                if (Igual(m, "Color")) {
                    std::uint32_t c = ColorRGB(v, "Font");
                    return rango_->Formatear("Font", "Color", [&](Formato& f) { f.colorFuente = c; });
                }
                if (Igual(m, "Size")) {
                    double t = v.toDouble();
                    // Sizes from 1 to 409 are taken, both ends included; NaN fails the test too.
                    if (!(t >= 1 && t <= 409))
                        throw AutomationError("Unable to set the Size property of the Font class");
                    return rango_->Formatear("Font", "Size", [&](Formato& f) { f.tamanio = t; });
                }
                Desconocido("Font", m);
            case Tipo::Bordes:
                if (Igual(m, "Weight")) {
                    int estilo = EstiloBorde(v.toInt());
                    return rango_->Formatear("Borders", "Weight", [&](Formato& f) { f.borde = estilo; });
                }
                Desconocido("Borders", m);
        }
    }

    Variant call(const std::string& m, const Args& args) override { return get(m, args); }

private:
    // Excel's border weights: hairline 1, thin 2, medium -4138, thick 4; 0 is taken as thin.
    static int EstiloBorde(std::int32_t peso) {
        switch (peso) {
            case 0:
            case 2:
                return 1;  // LXW_BORDER_THIN
            case 1:
                return 7;  // LXW_BORDER_HAIR
            case -4138:
                return 2;  // LXW_BORDER_MEDIUM
            case 4:
                return 5;  // LXW_BORDER_THICK
            default:
                throw AutomationError("Unable to set the Weight property of the Borders class");
        }
    }
    // The way back from EstiloBorde. Any style other than 7, 2 and 5 answers 2, so a weight set as
    // 0 is stored as style 1 and reads back as 2.
    static int PesoExcel(int estilo) {
        switch (estilo) {
            case 7:
                return 1;
            case 2:
                return -4138;
            case 5:
                return 4;
            default:
                return 2;
        }
    }

    std::shared_ptr<Rango> rango_;
    Tipo tipo_;
};

// Stores a value by its Variant type; only strings are interpreted as typed input. Every check
// comes before Escribir, so a refused value leaves the cell untouched.
void EscribirValor(Hoja& hoja, std::uint32_t fila, std::uint32_t columna, const Variant& valor) {
    switch (valor.type()) {
        case Variant::Type::Empty:
            hoja.Escribir(fila, columna, excel::Tipo::Vacia, {});
            return;
        case Variant::Type::Bool:
            hoja.Escribir(fila, columna, excel::Tipo::Logico, valor.toBool() ? "1" : "0");
            return;
        case Variant::Type::Int16:
        case Variant::Type::Int32:
        case Variant::Type::Double: {
            double d = valor.toDouble();
            // Infinity and NaN have no form as a number in a cell.
            if (!std::isfinite(d)) throw AutomationError("A cell cannot hold " + valor.describe());
            hoja.Escribir(fila, columna, excel::Tipo::Numero, NumeroComoTexto(d));
            return;
        }
        case Variant::Type::String: {
            const std::string& s = valor.toString();
            // Bytes that are not UTF-8 would make the sheet's XML unreadable.
            if (!automation::isUtf8(s))
                throw AutomationError("The text for row " + std::to_string(fila + 1) + ", column " +
                                      std::to_string(columna + 1) + " is not valid UTF-8");
            // A string counts as typed on the keyboard: "12" becomes a number, "'12" the text 12
            // and "=A1" a formula. The length is checked after this, so a leading quote does not
            // count towards the limit.
            Entrada e = Teclear(s);
            // A cell counts its characters in UTF-16 units, as the file format does. A text
            // never has more units than bytes, so only a long one needs counting.
            if (const std::size_t n = e.texto.size() > kTextoMax ? automation::utf16Length(e.texto) : 0;
                n > kTextoMax)
                throw AutomationError("A cell holds at most 32767 characters; the text for row " +
                                      std::to_string(fila + 1) + ", column " + std::to_string(columna + 1) +
                                      " has " + std::to_string(n));
            hoja.Escribir(fila, columna, e.tipo, e.texto);
            return;
        }
        default:
            throw AutomationError("A cell cannot hold " + valor.describe());
    }
}

// A cell without a value answers Empty. Integers are stored as numbers like any other, so an Int32
// 5 comes back as the Double 5.
Variant LeerValor(const Hoja& hoja, std::uint32_t fila, std::uint32_t columna) {
    auto v = hoja.Valor(fila, columna);
    if (!v) return Variant();
    switch (v->first) {
        case excel::Tipo::Numero: {
            double d = 0.0;
            std::from_chars(v->second.data(), v->second.data() + v->second.size(), d);
            return Variant(d);
        }
        case excel::Tipo::Logico:
            return Variant(v->second == "1");
        // Text and formulas come back as stored; for a formula that is its source with the "=",
        // not a result.
        default:
            return Variant(v->second);
    }
}

Variant Rango::get(const std::string& m, const Args& args) {
    if (Igual(m, "Interior") || Igual(m, "Font") || Igual(m, "Borders")) {
        SinArgumentos(m, args);
        Parte::Tipo t = Igual(m, "Interior") ? Parte::Tipo::Interior
                        : Igual(m, "Font")   ? Parte::Tipo::Fuente
                                             : Parte::Tipo::Bordes;
        // shared_from_this works only on an object owned by a shared_ptr, so ranges must be
        // created with make_shared, as they are throughout.
        return Variant(ObjectPtr(std::make_shared<Parte>(shared_from_this(), t)));
    }
    if (Igual(m, "Value") && tipo_ == Tipo::Celda) {
        SinArgumentos(m, args);
        return LeerValor(hoja_, fila_, columna_);
    }
    if (Igual(m, "NumberFormat") && tipo_ == Tipo::Celda) {
        SinArgumentos(m, args);
        const std::string& n = FormatoActual().numero;
        // An empty code stands for no format set, which Excel calls "General".
        return Variant(n.empty() ? std::string("General") : n);
    }
    // Columns is offered only on Cells without arguments, as in Cells.Columns(3).
    if (Igual(m, "Columns") && tipo_ == Tipo::Todas) {
        std::int32_t c = Indice(m, args, 0);
        if (c < 1 || static_cast<std::uint32_t>(c) > kColumnasMax)
            throw AutomationError("Subscript out of range: Columns(" + std::to_string(c) + ")");
        // The caller counts from 1 and the sheet from 0: Columns(3) keeps column 2. The row is set
        // to 0 because a column has none.
        return Variant(ObjectPtr(std::make_shared<Rango>(libro_, hoja_, Tipo::Columna, 0, c - 1)));
    }
    if (Igual(m, "ColumnWidth") && tipo_ != Tipo::Todas) {
        SinArgumentos(m, args);
        // Asked of a single cell, this answers for the cell's whole column. 8.43 is Excel's
        // standard width, given when the column has none of its own.
        return Variant(hoja_.Ancho(columna_).value_or(8.43));
    }
    Desconocido("Range", m);
}

void Rango::set(const std::string& m, const Args& args, const Variant& valor) {
    if (Igual(m, "Value") && tipo_ == Tipo::Celda) {
        SinArgumentos(m, args);
        EscribirValor(hoja_, fila_, columna_, valor);
        return;
    }
    // No test of the range's kind is needed here, since Formatear refuses anything but a single
    // cell.
    if (Igual(m, "NumberFormat")) {
        SinArgumentos(m, args);
        std::string codigo = valor.toString();
        if (!automation::isUtf8(codigo)) throw AutomationError("The number format is not valid UTF-8");
        Formatear("Range", "NumberFormat", [&](Formato& f) { f.numero = codigo; });
        return;
    }
    if (Igual(m, "ColumnWidth") && tipo_ != Tipo::Todas) {
        SinArgumentos(m, args);
        double ancho = valor.toDouble();
        // Widths are in Excel's character units, from 0 to 255; the negated test keeps NaN out.
        if (!(ancho >= 0 && ancho <= 255))
            throw AutomationError("Unable to set the ColumnWidth property of the Range class");
        hoja_.PonerAncho(columna_, ancho);
        return;
    }
    Desconocido("Range", m);
}

// A worksheet as callers see it. It keeps the Libro alive for the sheet it refers to, and hands
// out a new Rango on each Cells request; ranges hold no state of their own beyond their position.
class HojaObj : public automation::Object {
public:
    HojaObj(std::shared_ptr<Libro> libro, Hoja& hoja) : libro_(std::move(libro)), hoja_(hoja) {}

    Variant get(const std::string& m, const Args& args) override {
        if (Igual(m, "Cells")) {
            if (args.empty())
                return Variant(ObjectPtr(std::make_shared<Rango>(libro_, hoja_, Rango::Tipo::Todas, 0, 0)));
            auto [fila, columna] = Posicion(m, args);
            return Variant(
                ObjectPtr(std::make_shared<Rango>(libro_, hoja_, Rango::Tipo::Celda, fila, columna)));
        }
        if (Igual(m, "Name")) {
            SinArgumentos(m, args);
            return Variant(hoja_.Nombre());
        }
        Desconocido("Worksheet", m);
    }

    void set(const std::string& m, const Args& args, const Variant& valor) override {
        // Cells(row, column) = value goes straight to the sheet and makes no Rango, with the same
        // result as setting that cell's Value.
        if (Igual(m, "Cells") && !args.empty()) {
            auto [fila, columna] = Posicion(m, args);
            EscribirValor(hoja_, fila, columna, valor);
            return;
        }
        if (Igual(m, "Name")) {
            SinArgumentos(m, args);
            if (valor.type() != Variant::Type::String)
                throw AutomationError("Name: a worksheet's name is a text, not " + valor.describe());
            const std::string& nombre = valor.toString();
            // The answer is the reason for refusal, and an empty one means that the name can be
            // used. The sheet is renamed only after this check.
            const std::string motivo = libro_->NombreInvalido(nombre, libro_->PosicionDe(hoja_));
            if (!motivo.empty()) throw AutomationError("Name: \"" + nombre + "\": " + motivo);
            hoja_.PonerNombre(nombre);
            return;
        }
        Desconocido("Worksheet", m);
    }

    Variant call(const std::string& m, const Args& args) override { return get(m, args); }

    const Hoja& Interna() const { return hoja_; }

private:
    // Turns a caller's row and column, counted from 1, into the sheet's, counted from 0: Cells(1,
    // 3) gives {0, 2}.
    static std::pair<std::uint32_t, std::uint32_t> Posicion(const std::string& m, const Args& args) {
        if (args.size() != 2) throw AutomationError("Wrong number of arguments for " + m);
        std::int32_t fila = args[0].toInt(), columna = args[1].toInt();
        // The test for less than 1 comes first, so a negative number never reaches the cast, where
        // it would turn into a huge one.
        if (fila < 1 || static_cast<std::uint32_t>(fila) > kFilasMax || columna < 1 ||
            static_cast<std::uint32_t>(columna) > kColumnasMax)
            throw AutomationError("Application-defined or object-defined error: Cells(" +
                                  std::to_string(fila) + ", " + std::to_string(columna) +
                                  ") lies outside the worksheet");
        return {static_cast<std::uint32_t>(fila - 1), static_cast<std::uint32_t>(columna - 1)};
    }

    std::shared_ptr<Libro> libro_;
    Hoja& hoja_;
};

// A workbook as callers see it. Worksheets without arguments gives the collection, while
// Worksheets(x) is short for its Item. The collection works through this object's Item and
// Agregar, so both ways lead to the same sheet objects.
class LibroObj : public automation::Object, public std::enable_shared_from_this<LibroObj> {
public:
    explicit LibroObj(std::shared_ptr<Libro> libro) : libro_(std::move(libro)) {}

    Variant get(const std::string& m, const Args& args) override {
        if (Igual(m, "Worksheets") || Igual(m, "Sheets")) {
            if (args.empty()) return Variant(ObjectPtr(std::make_shared<HojasObj>(shared_from_this())));
            return Item(m, args);
        }
        if (Igual(m, "Name")) {
            SinArgumentos(m, args);
            return Variant(libro_->Nombre());
        }
        Desconocido("Workbook", m);
    }
    void set(const std::string& m, const Args&, const Variant&) override { Desconocido("Workbook", m); }
    Variant call(const std::string& m, const Args& args) override { return get(m, args); }

private:
    // The workbook's worksheets: Add([before [, after]]), Count, Item(n | name).
    class HojasObj : public automation::Object {
    public:
        explicit HojasObj(std::shared_ptr<LibroObj> libro) : libro_(std::move(libro)) {}
        Variant get(const std::string& m, const Args& args) override {
            if (Igual(m, "Add")) return libro_->Agregar(args);
            if (Igual(m, "Count")) {
                SinArgumentos(m, args);
                // The first libro_ is the workbook object that the collection holds, the second
                // the Libro inside it.
                return Variant(static_cast<std::int32_t>(libro_->libro_->CantidadHojas()));
            }
            if (Igual(m, "Item")) return libro_->Item(m, args);
            Desconocido("Worksheets", m);
        }
        void set(const std::string& m, const Args&, const Variant&) override { Desconocido("Worksheets", m); }
        Variant call(const std::string& m, const Args& args) override { return get(m, args); }

    private:
        std::shared_ptr<LibroObj> libro_;
    };

    // The sheet named by a number (from 1) or a name.
    Variant Item(const std::string& m, const Args& args) {
        if (args.size() != 1) throw AutomationError("Wrong number of arguments for " + m);
        std::size_t i = 0;
        // The argument's type decides: the string "2" is looked up as a sheet's name, the number 2
        // as a position.
        if (args[0].type() == Variant::Type::String) {
            const std::string& nombre = args[0].toString();
            // Names compare without regard to ASCII case. Ending the loop with i at the count
            // means that no sheet matched.
            for (i = 0; i < libro_->CantidadHojas(); ++i)
                if (Igual(libro_->HojaN(i).Nombre(), nombre)) break;
            if (i == libro_->CantidadHojas())
                throw AutomationError("Subscript out of range: no worksheet \"" + nombre + "\"");
        } else {
            std::int32_t n = args[0].toInt();
            if (n < 1 || static_cast<std::size_t>(n) > libro_->CantidadHojas())
                throw AutomationError("Subscript out of range: Worksheets(" + std::to_string(n) +
                                      "), the workbook has " + std::to_string(libro_->CantidadHojas()) +
                                      " worksheet(s)");
            i = static_cast<std::size_t>(n - 1);
        }
        return Variant(ObjectPtr(Objeto(libro_->HojaN(i))));
    }

    // A new worksheet before the sheet `before` or after the sheet `after` (sheets of this
    // workbook; an empty value stands for one not given), at the end when neither is given.
    Variant Agregar(const Args& args) {
        if (args.size() > 2) throw AutomationError("Wrong number of arguments for Add");
        const auto posicion = [&](std::size_t k) -> std::optional<std::size_t> {
            // An Empty value counts as not given, so Add(Empty, sheet) places the new sheet after
            // `sheet`.
            if (args.size() <= k || args[k].type() == Variant::Type::Empty) return std::nullopt;
            auto* hoja = dynamic_cast<HojaObj*>(args[k].toObject().get());
            // The number of sheets is no valid position, so it marks both an object that is not a
            // worksheet and a sheet that is not in this workbook.
            const std::size_t p = hoja ? libro_->PosicionDe(hoja->Interna()) : libro_->CantidadHojas();
            if (p == libro_->CantidadHojas())
                throw AutomationError("Add: " + args[k].describe() + " is not a worksheet of this workbook");
            return p;
        };
        const std::optional<std::size_t> antes = posicion(0), despues = posicion(1);
        if (antes && despues) throw AutomationError("Add: either Before or After, not both");
        // The position is where the new sheet will stand. With three sheets, before the second
        // gives 1, after the second gives 2, and neither gives 3, the end.
        const std::size_t donde = antes ? *antes : despues ? *despues + 1 : libro_->CantidadHojas();
        return Variant(ObjectPtr(Objeto(libro_->AgregarHoja(donde))));
    }

    // One object per sheet, made the first time it is asked for: a writer asks for its sheet
    // once per cell.
    std::shared_ptr<HojaObj> Objeto(Hoja& hoja) {
        // Looking up an unknown sheet inserts a null pointer, which the next line fills. The
        // sheet's address is the key, so inserting sheets before it does not disturb the entry.
        auto& objeto = hojas_[&hoja];
        if (!objeto) objeto = std::make_shared<HojaObj>(libro_, hoja);
        return objeto;
    }

    std::shared_ptr<Libro> libro_;
    // These objects hold the Libro and not this LibroObj, so the workbook object and its sheets do
    // not keep each other alive.
    std::unordered_map<const Hoja*, std::shared_ptr<HojaObj>> hojas_;
};

// The root object: it owns the open workbooks and the objects handed out for them. LibrosObj adds
// to `libros` through it, and a change of Visible from false to true sends them all to Mostrar.
class Aplicacion : public automation::Object, public std::enable_shared_from_this<Aplicacion> {
public:
    Variant get(const std::string& m, const Args& args) override;
    void set(const std::string& m, const Args& args, const Variant& valor) override;
    Variant call(const std::string& m, const Args& args) override {
        // Quit is accepted and changes nothing: the workbooks and Visible stay as they are.
        if (Igual(m, "Quit")) {
            SinArgumentos(m, args);
            return Variant();
        }
        return get(m, args);
    }

    std::vector<std::shared_ptr<Libro>> libros;
    // The workbook objects handed out, by position in libros (made on first request).
    std::vector<std::shared_ptr<LibroObj>> vistas;
    int librosHechos = 0;  // names the next workbook: Libro1, Libro2...
    bool visible = false;

    // The object of workbook i (0-based, within libros).
    std::shared_ptr<LibroObj> Vista(std::size_t i) {
        // `vistas` may lag behind `libros`; growing it leaves null entries, each filled when its
        // workbook is first asked for. The caller must have checked that i lies within `libros`.
        if (vistas.size() <= i) vistas.resize(i + 1);
        if (!vistas[i]) vistas[i] = std::make_shared<LibroObj>(libros[i]);
        return vistas[i];
    }

private:
    void Mostrar();
};

class LibrosObj : public automation::Object {
public:
    explicit LibrosObj(std::shared_ptr<Aplicacion> app) : app_(std::move(app)) {}

    Variant get(const std::string& m, const Args& args) override {
        if (Igual(m, "Add")) {
            if (args.size() > 1) throw AutomationError("Wrong number of arguments for Add");
            // Only the template of a workbook of one worksheet (xlWBATWorksheet) is offered.
            if (args.size() == 1 && args[0].toInt() != -4167)
                throw AutomationError("Add: workbook template " + args[0].describe() + " is not available");
            // The counter is raised before use, so the first workbook is Libro1. A new workbook
            // gets one worksheet straight away, so Worksheets(1) works on it.
            auto libro = std::make_shared<Libro>("Libro" + std::to_string(++app_->librosHechos));
            libro->AgregarHoja();
            app_->libros.push_back(libro);
            return Variant(ObjectPtr(app_->Vista(app_->libros.size() - 1)));
        }
        if (Igual(m, "Count")) {
            SinArgumentos(m, args);
            return Variant(static_cast<std::int32_t>(app_->libros.size()));
        }
        if (Igual(m, "Item")) return Item(*app_, args);
        Desconocido("Workbooks", m);
    }
    void set(const std::string& m, const Args&, const Variant&) override { Desconocido("Workbooks", m); }
    Variant call(const std::string& m, const Args& args) override { return get(m, args); }

    static Variant Item(Aplicacion& app, const Args& args) {
        // This covers a call without arguments; the next line refuses more than one.
        std::int32_t n = Indice("Workbooks", args, 0);
        if (args.size() != 1) throw AutomationError("Wrong number of arguments for Workbooks");
        if (n < 1 || static_cast<std::size_t>(n) > app.libros.size())
            throw AutomationError("Subscript out of range: Workbooks(" + std::to_string(n) + "), " +
                                  std::to_string(app.libros.size()) + " workbook(s) open");
        return Variant(ObjectPtr(app.Vista(static_cast<std::size_t>(n - 1))));
    }

private:
    std::shared_ptr<Aplicacion> app_;
};

Variant Aplicacion::get(const std::string& m, const Args& args) {
    if (Igual(m, "Workbooks")) {
        // The collection holds the application, so it stays usable even if the caller lets go of
        // the application object.
        if (args.empty()) return Variant(ObjectPtr(std::make_shared<LibrosObj>(shared_from_this())));
        return LibrosObj::Item(*this, args);
    }
    if (Igual(m, "Visible")) {
        SinArgumentos(m, args);
        return Variant(visible);
    }
    Desconocido("Application", m);
}

void Aplicacion::set(const std::string& m, const Args& args, const Variant& valor) {
    if (Igual(m, "Visible")) {
        SinArgumentos(m, args);
        bool mostrar = valor.toBool();
        // Only the step from hidden to shown writes the files; setting true again does nothing.
        // `visible` changes after Mostrar returns, so if that throws the application stays hidden
        // and a later true tries again with every workbook.
        if (mostrar && !visible) Mostrar();
        visible = mostrar;
        return;
    }
    Desconocido("Application", m);
}

// A new folder only this user can enter, under $TMPDIR (or /tmp).
std::string CarpetaPrivada() {
    const char* base = std::getenv("TMPDIR");
    std::string plantilla = std::string(base && base[0] ? base : "/tmp") + "/trevanta-XXXXXX";
    // mkdtemp replaces the six X in the string itself, so `plantilla` then holds the folder's real
    // name. The folder is created with access for its owner alone.
    if (!::mkdtemp(plantilla.data())) {
        // Taken at once, before the string work below can change errno.
        const int causa = errno;
        // 16 is the length of "/trevanta-XXXXXX", so the message names the base folder.
        const std::string donde = plantilla.substr(0, plantilla.size() - 16);
        if (files::IsNoSpace(causa))
            throw AutomationError("No hay espacio para la planilla en " + donde + ".");
        throw AutomationError("No se pudo crear una carpeta para la planilla en " + donde + ": " +
                              files::ErrorText(causa) + ".");
    }
    return plantilla;
}

// Removes a scratch folder and what is in it (it holds no folders).
void BorrarCarpeta(const std::string& carpeta) noexcept {
    // Errors are passed over, as this runs while another exception is on its way to the caller. If
    // a file cannot be removed, the folder stays too.
    if (DIR* d = ::opendir(carpeta.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string nombre = e->d_name;
            if (nombre != "." && nombre != "..") ::unlink((carpeta + "/" + nombre).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(carpeta.c_str());
}

// Saves each workbook in a folder of its own and opens it before going on to the next. A failure
// stops the loop, but workbooks already opened stay open. After a successful save the folder is
// left in place, because the program that opens the file reads it after this returns.
void Aplicacion::Mostrar() {
    for (const auto& libro : libros) {
        std::string carpeta = CarpetaPrivada();
        std::string archivo = carpeta + "/" + libro->Nombre() + ".xlsx";
        try {
            libro->Guardar(archivo, carpeta);
        } catch (...) {
            BorrarCarpeta(carpeta);  // a workbook not written leaves nothing behind
            throw;
        }
        const Abridor& abrir = AbridorActual();
        if (abrir)
            abrir(archivo);
        else
            AbrirConProgramaPredeterminado(archivo);
    }
}

}  // namespace

// Decides what typed text becomes, and the order of the tests matters. The quote comes first, so
// "'=A1" is the text =A1 and not a formula. A lone "=" falls through to text, and only what
// EsNumero accepts whole becomes a number.
Entrada Teclear(std::string_view s) {
    if (s.empty()) return {Tipo::Vacia, {}};
    if (s.front() == '\'') return {Tipo::Texto, s.substr(1)};
    if (s.front() == '=' && s.size() > 1) return {Tipo::Formula, s};
    if (EsNumero(s)) return {Tipo::Numero, s};
    return {Tipo::Texto, s};
}

automation::ObjectPtr CrearAplicacion() {
    // Each call gives a separate application, hidden and without workbooks. It must be held by a
    // shared_ptr, since Workbooks uses shared_from_this.
    return std::make_shared<Aplicacion>();
}

namespace {
// One stop check per thread, so a check set for the work on one thread does not stop another.
thread_local std::function<bool()> detencionActual;
}

// Installs a stop check for the life of this object and keeps the earlier one, so they can be
// nested. They must end in reverse order, on the thread that made them, for the right check to
// come back.
Detencion::Detencion(std::function<bool()> detener) : anterior_(std::move(detencionActual)) {
    detencionActual = std::move(detener);
}

Detencion::~Detencion() {
    detencionActual = std::move(anterior_);
}

bool Detencion::Pedida() {
    // Without a check installed on this thread the answer is false. Otherwise the check runs anew
    // on each call, so its cost falls on whoever asks.
    return detencionActual && detencionActual();
}

void FijarAbridor(Abridor abridor) {
    // Replaces the opener for every application in the process; an empty one brings back the
    // default program.
    AbridorActual() = std::move(abridor);
}

}  // namespace excel
