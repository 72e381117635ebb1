/*
 * Answers requests for a tool bar's two extension icons with an engine that holds only which arrow
 * to draw and asks the application's current style for it at each paint; other icons come from the
 * base style.
 */
#include "app/ui/ventana/Estilo.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

namespace {

// An icon that is an arrow drawn by the application's style, at whatever size is asked.
class MotorFlecha : public QIconEngine {
public:
    explicit MotorFlecha(QStyle::PrimitiveElement flecha) : flecha_(flecha) {}

    void paint(QPainter* pintor, const QRect& rect, QIcon::Mode modo, QIcon::State) override {
        QStyleOption opcion;
        opcion.rect = rect;
        opcion.palette = QApplication::palette();
        // A fresh option has no state flags, so without State_Enabled the arrow would be drawn as
        // disabled; Normal, Active and Selected all count as enabled.
        if (modo == QIcon::Disabled)
            opcion.state &= ~QStyle::State_Enabled;
        else
            opcion.state |= QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(flecha_, &opcion, pintor);
    }
    QPixmap pixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State estado) override {
        QPixmap dibujo(tamano);
        // A new pixmap's contents are uninitialised until filled.
        dibujo.fill(Qt::transparent);  // the arrow alone, on nothing
        QPainter pintor(&dibujo);
        paint(&pintor, QRect(QPoint(0, 0), tamano), modo, estado);
        return dibujo;
    }
    // QIcon clones the engine when a shared icon detaches, and owns the copy.
    QIconEngine* clone() const override { return new MotorFlecha(flecha_); }

private:
    QStyle::PrimitiveElement flecha_;
};

}  // namespace

QIcon EstiloTrevanta::standardIcon(StandardPixmap cual, const QStyleOption* opcion,
                                   const QWidget* widget) const {
    // The QIcon takes ownership of the engine.
    if (cual == SP_ToolBarHorizontalExtensionButton) return QIcon(new MotorFlecha(PE_IndicatorArrowRight));
    if (cual == SP_ToolBarVerticalExtensionButton) return QIcon(new MotorFlecha(PE_IndicatorArrowDown));
    return QProxyStyle::standardIcon(cual, opcion, widget);
}
