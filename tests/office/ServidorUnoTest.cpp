// The office's objects through the automation layer: members by name, values both ways.
#include <gtest/gtest.h>

#include <functional>

#include "EntornoOffice.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "export/Servidores.h"
#include "platform/office/Office.h"

using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;

namespace {

// GoogleTest builds a new fixture object for each test, so registro already exists when SetUp runs
// and is destroyed only after the test body and its locals are gone.
class ServidorUno : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIERE_OFFICE();
        prueba::AjustesDePrueba();
    }
    prueba::RegistroPrueba registro;
};

}  // namespace

TEST_F(ServidorUno, MembersByNameAndValuesBothWays) {
    prueba::Suite suite;
    // A property-value sequence: a hidden document.
    ObjectPtr oculto =
        suite.servicios->call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"}).toObject();
    // The check is fatal because the next lines call through the pointer.
    ASSERT_TRUE(oculto);
    oculto->set("Name", "Hidden");
    oculto->set("Value", true);
    EXPECT_EQ(oculto->get("Name"), Variant("Hidden"));
    // The last argument is a sequence of PropertyValue, so the one struct travels inside a
    // one-element array. Its Name and Value must be filled in before this call, as they are what
    // keeps the document's window from showing.
    ObjectPtr doc = suite.escritorio
                        ->call("loadComponentFromURL", {"private:factory/scalc", "_blank", std::int32_t(0),
                                                        Variant::Array({Variant(oculto)})})
                        .toObject();
    ASSERT_TRUE(doc);
    ObjectPtr celda = prueba::CeldaDe(doc, 1, 1);

    celda->set("CellBackColor", std::int32_t(0x123456));
    EXPECT_EQ(celda->get("CellBackColor"), Variant(std::int32_t(0x123456)));
    // The text has characters outside ASCII, so a wrong conversion in either direction shows: the
    // euro sign takes three bytes in UTF-8 but a single UTF-16 unit in an office string.
    celda->set("String", "año ñ €");
    EXPECT_EQ(celda->get("String"), Variant("año ñ €"));
    // A cell has one content, so this number replaces the text written above; String has to be
    // read back before this point.
    celda->set("Value", 2.5);
    EXPECT_EQ(celda->get("Value"), Variant(2.5));
    celda->set("Value", std::int32_t(7));  // converted to the property's type by the office
    EXPECT_EQ(celda->get("Value"), Variant(7.0));
    celda->set("IsTextWrapped", true);
    EXPECT_EQ(celda->get("IsTextWrapped"), Variant(true));

    // A struct: members by name regardless of case, passed in and read back.
    ObjectPtr linea = suite.servicios->call("Bridge_GetStruct", {"com.sun.star.table.BorderLine"}).toObject();
    linea->set("color", std::int32_t(0xFF0000));
    linea->set("OuterLineWidth", std::int32_t(50));
    EXPECT_EQ(linea->get("Color"), Variant(std::int32_t(0xFF0000)));
    // The member is a 16-bit integer in the struct, so the 32-bit 50 written above is narrowed on
    // the way in and comes back as a 16-bit 50.
    EXPECT_EQ(linea->get("OuterLineWidth"), Variant(std::int16_t(50)));
    celda->set("TopBorder", Variant(linea));
    ObjectPtr leida = celda->get("TopBorder").toObject();
    EXPECT_EQ(leida->get("Color").toInt(), 0xFF0000);
    // After the trip through the cell the colour must match exactly, but any width above zero is
    // accepted, not just 50.
    EXPECT_GT(leida->get("OuterLineWidth").toInt(), 0);

    // A sequence of texts comes back as an array.
    Variant nombres = doc->get("Sheets").toObject()->call("getElementNames");
    // The type and then the size are checked fatally, since the line after them reads element 0.
    ASSERT_EQ(nombres.type(), Variant::Type::Array);
    ASSERT_FALSE(nombres.toArray().empty());
    EXPECT_EQ(nombres.toArray()[0].type(), Variant::Type::String);

    // Failures are automation errors naming the member.
    try {
        celda->get("NoSuchProperty");
        // Reached only if the get returns normally. FAIL records the failure and leaves the test
        // without throwing, so the handler below cannot mistake it for the expected error.
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchProperty"), std::string::npos) << e.what();
    }
    EXPECT_THROW(celda->call("noSuchMethod"), AutomationError);
    EXPECT_THROW(linea->set("NoSuchMember", std::int32_t(1)), AutomationError);
    // The same member took an integer of another width above; a text that is no number has no
    // conversion and must throw.
    EXPECT_THROW(linea->set("OuterLineWidth", "wide"), AutomationError);
    // An object made by the recorder is an automation object but does not belong to the office, so
    // it cannot be passed as a value to a cell.
    automation::Recorder ajeno;
    EXPECT_THROW(celda->set("String", Variant(ajeno.make("x"))), AutomationError);
    prueba::Cerrar(doc);
}

// Cost is measured in round trips to the office. One cell is used first so that the lookups for
// its kind are already paid for, then new cells are counted step by step.
TEST_F(ServidorUno, OnceACellKindIsKnownEachMemberCostsOnlyItsOwnCalls) {
    prueba::Suite suite;
    ObjectPtr oculto =
        suite.servicios->call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"}).toObject();
    oculto->set("Name", "Hidden");
    oculto->set("Value", true);
    ObjectPtr doc = suite.escritorio
                        ->call("loadComponentFromURL", {"private:factory/scalc", "_blank", std::int32_t(0),
                                                        Variant::Array({Variant(oculto)})})
                        .toObject();
    ASSERT_TRUE(doc);
    // The first cell: where its members are is found out.
    ObjectPtr primera = prueba::CeldaDe(doc, 0, 0);
    // These four members are the ones set in the loop below; one left out here would have its
    // lookup counted there and raise the expected number.
    primera->set("String", "a");
    primera->set("Value", 1.0);
    primera->set("CellBackColor", std::int32_t(1));
    primera->set("IsTextWrapped", true);

    // Calls to the office and back for each step on new objects of the same kinds.
    auto vueltas = [](const std::function<void()>& paso) {
        // The cost is the difference between two readings of a running counter, so only calls made
        // inside the step count. The steps capture by reference to leave their results for the
        // following ones.
        std::uint64_t antes = office::IdasYVueltas();
        paso();
        return office::IdasYVueltas() - antes;
    };
    // Rows 1 to 3 of column 0 are used, so no pass meets the cell at row 0 that was used above.
    for (int fila = 1; fila <= 3; ++fila) {
        SCOPED_TRACE(fila);
        ObjectPtr hojas, hoja, celda;
        EXPECT_EQ(vueltas([&] { hojas = doc->get("Sheets").toObject(); }), 1u);
        // The sheets arrive as a name container: their index access is asked for once.
        EXPECT_EQ(vueltas([&] { hoja = hojas->call("getByIndex", {std::int32_t(0)}).toObject(); }), 2u);
        EXPECT_EQ(
            vueltas([&] {
                celda = hoja->call("getCellByPosition", {std::int32_t(0), std::int32_t(fila)}).toObject();
            }),
            1u);
        // Value belongs to the interface the cell arrived as, so no other interface is asked for
        // and the set is the single call.
        EXPECT_EQ(vueltas([&] { celda->set("Value", 2.0); }), 1u);
        // The text and the property set are other interfaces of the cell: asked once each.
        EXPECT_EQ(vueltas([&] { celda->set("String", "b"); }), 2u);
        // The order of this line and the next matters: the first property set on a cell costs two
        // calls, one to ask for the property set and one to write, and the second reuses that
        // interface and costs one.
        EXPECT_EQ(vueltas([&] { celda->set("CellBackColor", std::int32_t(0xFF0000)); }), 2u);
        EXPECT_EQ(vueltas([&] { celda->set("IsTextWrapped", true); }), 1u);
        // These reads are outside the counted steps; they show that the cheaper calls still
        // reached the right cell.
        EXPECT_EQ(celda->get("String"), Variant("b"));
        EXPECT_EQ(celda->get("CellBackColor"), Variant(std::int32_t(0xFF0000)));
    }
    prueba::Cerrar(doc);
}

TEST_F(ServidorUno, UnknownServicesAndStructsAreNullObjects) {
    prueba::Suite suite;
    Variant servicio = suite.servicios->call("createInstance", {"com.example.NoSuchService"});
    ASSERT_EQ(servicio.type(), Variant::Type::Object);
    EXPECT_FALSE(servicio.toObject());
    // Among these are a struct name that does not exist and the name of an interface, which is a
    // type but not a struct.
    for (const char* nombre : {"com.sun.star.table.NoSuchStruct", "com.sun.star.frame.XDesktop", ""}) {
        Variant estructura = suite.servicios->call("Bridge_GetStruct", {nombre});
        ASSERT_EQ(estructura.type(), Variant::Type::Object) << nombre;
        EXPECT_FALSE(estructura.toObject()) << nombre;
    }
}

// The servers are registered once, and the answer then follows the configured program each time it
// is asked for, without registering again.
TEST_F(ServidorUno, TheRegistryKnowsTheSuiteExactlyWhenSofficeIsInstalled) {
    RegistrarServidores();
    EXPECT_TRUE(automation::Registry::global().known(kProgIdOffice));
    office::Configuracion().programa = "./no-such-folder/soffice";
    EXPECT_FALSE(automation::Registry::global().known(kProgIdOffice));
    // A bare name, unlike the relative path above, is looked up on the search path.
    office::Configuracion().programa = "no-such-program-on-the-path";
    EXPECT_FALSE(automation::Registry::global().known(kProgIdOffice));
    // The configuration is shared and outlives this test, so the program is set back. The checks
    // above are non-fatal, so this line is reached even when one of them fails.
    office::Configuracion().programa = "soffice";
}
