// How the office unit reaches members by name on UNO objects of this process (no office
// needed): the interface the object arrived as, its other interfaces, its property set, and
// what was learned from another object of the same kind when this one differs.
#include <gtest/gtest.h>

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>
#include <cppuhelper/implbase3.hxx>
#include <map>
#include <rtl/ref.hxx>

#include "platform/office/Puente.h"

namespace css = com::sun::star;
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using office::detalle::AString;

namespace {

// The cell part every fake shares: a value, kept as a double.
struct Celda {
    double valor = 0;
    double getValue() { return valor; }
    void setValue(double v) { valor = v; }
    rtl::OUString getFormula() { return rtl::OUString(); }
    void setFormula(const rtl::OUString&) {}
    css::table::CellContentType getType() { return css::table::CellContentType_VALUE; }
    sal_Int32 getError() { return 0; }
};

#define TV_CELDA_UNO                                            \
    double SAL_CALL getValue() override {                       \
        return celda.getValue();                                \
    }                                                           \
    void SAL_CALL setValue(double v) override {                 \
        celda.setValue(v);                                      \
    }                                                           \
    rtl::OUString SAL_CALL getFormula() override {              \
        return celda.getFormula();                              \
    }                                                           \
    void SAL_CALL setFormula(const rtl::OUString& f) override { \
        celda.setFormula(f);                                    \
    }                                                           \
    css::table::CellContentType SAL_CALL getType() override {   \
        return celda.getType();                                 \
    }                                                           \
    sal_Int32 SAL_CALL getError() override {                    \
        return celda.getError();                                \
    }                                                           \
    Celda celda;

// A property set holding the properties it was made with, of their types.
class Info : public cppu::WeakImplHelper1<css::beans::XPropertySetInfo> {
public:
    explicit Info(std::map<rtl::OUString, css::uno::Type> tipos) : tipos_(std::move(tipos)) {}
    Sequence<css::beans::Property> SAL_CALL getProperties() override { return {}; }
    css::beans::Property SAL_CALL getPropertyByName(const rtl::OUString& nombre) override {
        auto it = tipos_.find(nombre);
        if (it == tipos_.end()) throw css::beans::UnknownPropertyException(nombre);
        return css::beans::Property(nombre, 0, it->second, 0);
    }
    sal_Bool SAL_CALL hasPropertyByName(const rtl::OUString& nombre) override {
        return tipos_.count(nombre) > 0;
    }

private:
    std::map<rtl::OUString, css::uno::Type> tipos_;
};

struct Propiedades {
    std::map<rtl::OUString, css::uno::Type> tipos;
    std::map<rtl::OUString, Any> valores;
    Reference<css::beans::XPropertySetInfo> info() { return new Info(tipos); }
    void set(const rtl::OUString& nombre, const Any& valor) {
        auto it = tipos.find(nombre);
        if (it == tipos.end()) throw css::beans::UnknownPropertyException(nombre);
        if (valor.getValueType() != it->second) throw css::lang::IllegalArgumentException(nombre, nullptr, 0);
        valores[nombre] = valor;
    }
    Any get(const rtl::OUString& nombre) {
        if (!tipos.count(nombre)) throw css::beans::UnknownPropertyException(nombre);
        return valores[nombre];
    }
};

#define TV_PROPIEDADES_UNO                                                                       \
    Reference<css::beans::XPropertySetInfo> SAL_CALL getPropertySetInfo() override {             \
        return propiedades.info();                                                               \
    }                                                                                            \
    void SAL_CALL setPropertyValue(const rtl::OUString& n, const Any& v) override {              \
        propiedades.set(n, v);                                                                   \
    }                                                                                            \
    Any SAL_CALL getPropertyValue(const rtl::OUString& n) override {                             \
        return propiedades.get(n);                                                               \
    }                                                                                            \
    void SAL_CALL addPropertyChangeListener(                                                     \
        const rtl::OUString&, const Reference<css::beans::XPropertyChangeListener>&) override {} \
    void SAL_CALL removePropertyChangeListener(                                                  \
        const rtl::OUString&, const Reference<css::beans::XPropertyChangeListener>&) override {} \
    void SAL_CALL addVetoableChangeListener(                                                     \
        const rtl::OUString&, const Reference<css::beans::XVetoableChangeListener>&) override {} \
    void SAL_CALL removeVetoableChangeListener(                                                  \
        const rtl::OUString&, const Reference<css::beans::XVetoableChangeListener>&) override {} \
    Propiedades propiedades;

#define TV_NOMBRE_UNO                                        \
    rtl::OUString SAL_CALL getName() override {              \
        return nombre;                                       \
    }                                                        \
    void SAL_CALL setName(const rtl::OUString& n) override { \
        nombre = n;                                          \
    }                                                        \
    rtl::OUString nombre;

// A cell whose Name and Ancho are properties of its property set.
class ConPropiedades : public cppu::WeakImplHelper2<css::table::XCell, css::beans::XPropertySet> {
public:
    ConPropiedades() {
        propiedades.tipos = {{"Name", cppu::UnoType<rtl::OUString>::get()},
                             {"Ancho", cppu::UnoType<sal_Int32>::get()}};
    }
    TV_CELDA_UNO
    TV_PROPIEDADES_UNO
};

// A cell named through XNamed, without a property set.
class ConNombre : public cppu::WeakImplHelper2<css::table::XCell, css::container::XNamed> {
public:
    TV_CELDA_UNO
    TV_NOMBRE_UNO
};

// A cell with a property set that has no Name, named through XNamed.
class ConAmbos
    : public cppu::WeakImplHelper3<css::table::XCell, css::beans::XPropertySet, css::container::XNamed> {
public:
    ConAmbos() { propiedades.tipos = {{"Ancho", cppu::UnoType<sal_Int32>::get()}}; }
    TV_CELDA_UNO
    TV_PROPIEDADES_UNO
    TV_NOMBRE_UNO
};

// The object as the unit serves it, arrived as an XCell (its kind).
template <class T>
ObjectPtr Servido(const rtl::Reference<T>& objeto) {
    Reference<css::table::XCell> celda(objeto.get());
    return office::detalle::NuevoObjeto(Any(celda), nullptr);
}

}  // namespace

TEST(RutasUno, MembersAreFoundOnEachObjectOfAKindWhereverThatObjectHasThem) {
    try {
        office::detalle::Reflexion();
    } catch (const AutomationError& e) {
        GTEST_SKIP() << "no local UNO runtime: " << e.what();
    }
    rtl::Reference<ConPropiedades> a(new ConPropiedades);
    rtl::Reference<ConNombre> b(new ConNombre);
    rtl::Reference<ConAmbos> c(new ConAmbos);
    ObjectPtr celdaA = Servido(a), celdaB = Servido(b), celdaC = Servido(c);

    // Members of the interface the objects arrived as, with the values converted to the
    // parameter's type; methods called by name.
    celdaA->set("Value", std::int32_t(7));
    EXPECT_EQ(a->celda.valor, 7.0);
    EXPECT_EQ(celdaA->get("Value"), Variant(7.0));
    EXPECT_EQ(celdaA->call("getError"), Variant(std::int32_t(0)));

    // A property of the first object's property set, converted to the property's type.
    celdaA->set("Name", "primera");
    celdaA->set("Ancho", 2.0);
    EXPECT_EQ(a->propiedades.valores["Name"], Any(rtl::OUString("primera")));
    EXPECT_EQ(a->propiedades.valores["Ancho"], Any(sal_Int32(2)));
    EXPECT_EQ(celdaA->get("Name"), Variant("primera"));

    // The second object of the kind has no property set: its Name is its XNamed's.
    celdaB->set("Name", "segunda");
    EXPECT_EQ(AString(b->nombre), "segunda");
    EXPECT_EQ(celdaB->get("Name"), Variant("segunda"));

    // The third has a property set without Name, and XNamed.
    celdaC->set("Name", "tercera");
    EXPECT_EQ(AString(c->nombre), "tercera");
    celdaC->set("Ancho", std::int32_t(5));
    EXPECT_EQ(c->propiedades.valores["Ancho"], Any(sal_Int32(5)));

    // And the first one again, after the others.
    celdaA->set("Name", "otra vez");
    EXPECT_EQ(a->propiedades.valores["Name"], Any(rtl::OUString("otra vez")));

    // A value that cannot be converted is an automation error naming the member.
    try {
        celdaA->set("Ancho", "ancho");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("Ancho"), std::string::npos) << e.what();
    }
    // An error of the object itself is one too.
    try {
        celdaB->call("getValue", {std::int32_t(1)});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("getValue"), std::string::npos) << e.what();
    }
}
