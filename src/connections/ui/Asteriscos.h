// Password edits of the program show "*" for every typed character, whatever the toolkit's
// style would draw.
#pragma once

class QLineEdit;

// Puts the edit in password mode with "*" as the mask.
void MostrarAsteriscos(QLineEdit* edicion);
