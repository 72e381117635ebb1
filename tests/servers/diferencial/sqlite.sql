-- Cuentas con un disparador, una transacción con un error y una consulta que falla al leer
-- sus filas; sqlite3 y el programa deben dar lo mismo.
CREATE TABLE cuenta (id INTEGER PRIMARY KEY, nota TEXT, saldo INTEGER);
CREATE TABLE registro (id INTEGER, texto TEXT);
CREATE TRIGGER cuenta_alta AFTER INSERT ON cuenta BEGIN
  INSERT INTO registro VALUES (NEW.id, 'alta; ' || NEW.nota);
END;
INSERT INTO cuenta VALUES (1, 'línea uno
línea dos', 10);
INSERT INTO cuenta VALUES (2, 'O''Brien; Jr.', -9223372036854775808);
BEGIN;
INSERT INTO cuenta VALUES (3, 'en la transacción', 0);
INSERT INTO cuenta VALUES (1, 'repetida', 0);
INSERT INTO cuenta VALUES (4, 'tras el error', 0);
COMMIT;
SELECT abs(saldo) FROM cuenta ORDER BY id DESC;
SELECT * FROM no_existe;
UPDATE cuenta SET nota = nota || '
fin' WHERE id = 4;
SELECT id, nota FROM cuenta;
