// The small prompt "Password": in password mode it asks for a database password, in
// alias mode for an alias name. Enter closes it with OK.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

class TfrmPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPass(QWidget* parent = nullptr);

    // Shows edtAlias in the place of EdtPass, with the label "Alias: ".
    void ModoAlias();

    QLabel* Label1 = nullptr;
    QLineEdit* EdtPass = nullptr;
    QLineEdit* edtAlias = nullptr;

private:
    void EdtPassKeyPress();
    void edtAliasKeyPress();
};
