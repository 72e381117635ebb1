-- Cuentas con notas de varias líneas, una transacción que falla, un volcado antiguo
-- (standard_conforming_strings = off), funciones
-- y los operadores ?, ?| y ?& de jsonb; psql y el programa deben enviar lo mismo.
CREATE TABLE cuenta (id integer PRIMARY KEY, nota text, datos jsonb);
CREATE FUNCTION nota_larga(x text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  -- un literal de dos líneas: su salto llega tal como se escribió
  RETURN x || ';
segunda línea';
END;
$$;
INSERT INTO cuenta VALUES (1, nota_larga('uno'), '{"a": 1, "b": [1, 2]}');
/* un comentario antes */ INSERT INTO cuenta VALUES (2, E'tab\there; y \'comillas\'', '{}');
BEGIN;
SET TRANSACTION ISOLATION LEVEL SERIALIZABLE;
INSERT INTO cuenta VALUES (3, 'en la transacción', NULL);
INSERT INTO cuenta VALUES (1, 'repetida', NULL);
INSERT INTO cuenta VALUES (4, 'tras el error', NULL);
COMMIT;
BEGIN;
INSERT INTO cuenta VALUES (5, 'confirmada', NULL);
SAVEPOINT antes;
INSERT INTO cuenta VALUES (5, 'repetida', NULL);
ROLLBACK TO SAVEPOINT antes;
INSERT INTO cuenta VALUES (6, 'tras volver al punto', NULL);
COMMIT;
SET standard_conforming_strings = off;
INSERT INTO cuenta VALUES (7, 'O\'Brien; Jr.', NULL);
INSERT INTO cuenta VALUES (8, 'C:\\dir\\; fin', NULL);
SET standard_conforming_strings = on;
INSERT INTO cuenta VALUES (9, 'C:\dir\', NULL);
CREATE FUNCTION doble(x integer) RETURNS integer LANGUAGE sql IMMUTABLE
BEGIN ATOMIC
  SELECT CASE WHEN x IS NULL THEN 0 ELSE x * 2 END;
END;
SELECT id, doble(id), nota
  FROM cuenta
 ORDER BY id;
SELECT id, datos ? 'a', datos ?| array['b', 'z'], datos ?& array['a', 'b']
  FROM cuenta WHERE datos IS NOT NULL ORDER BY id;
UPDATE cuenta SET nota = nota || ' (con a)' WHERE datos ? 'a';
SELECT 1 / 0;
DO $$ BEGIN RAISE NOTICE 'hecho; seguimos'; END $$;
