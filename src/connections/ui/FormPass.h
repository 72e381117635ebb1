// The small prompt "Password": in password mode it asks for a database password, in
// alias mode for an alias name, offering the data sources the machine knows (with their
// drivers) in a list that narrows as the user types; any typed name is taken. Enter closes
// it with OK.
#pragma once

#include <QDialog>

class QCompleter;
class QLabel;
class QLineEdit;

class TfrmPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPass(QWidget* parent = nullptr);

    // Shows edtAlias in the place of EdtPass, with the label "Alias: ", and offers the data
    // sources known.
    void ModoAlias();
    // The list of data sources edtAlias offers (nullptr before ModoAlias); its completion
    // role holds each name, its display "NAME (driver)".
    QCompleter* Fuentes() const { return fuentes_; }

    QLabel* Label1 = nullptr;
    QLineEdit* EdtPass = nullptr;
    QLineEdit* edtAlias = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QCompleter* fuentes_ = nullptr;
    void EdtPassKeyPress();
    void edtAliasKeyPress();
};
