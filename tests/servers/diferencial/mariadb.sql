-- Cuentas, un disparador cuyo cuerpo lee la tabla, un procedimiento con dos resultados, una
-- transacción con un error y sentencias que devuelven filas sin ser un SELECT; mysql y el
-- programa deben enviar lo mismo, y todo lo que sigue debe correr.
CREATE TABLE cuenta (id INT PRIMARY KEY, nota VARCHAR(200));
/*!40101 SET @guardado = @@character_set_client */;
/*M!100100 SET @mariadb = 1 */;
INSERT INTO cuenta VALUES (1, 'línea uno
línea dos');
INSERT INTO cuenta VALUES (2, 'O\'Brien; Jr. "y" \\ barra');
DELIMITER //
CREATE TRIGGER cuenta_nota BEFORE INSERT ON cuenta FOR EACH ROW
BEGIN
  IF (SELECT COUNT(*) FROM cuenta) > 100 THEN
    SET NEW.nota = 'demasiadas; basta';
  END IF;
END//
CREATE PROCEDURE dos_resultados()
BEGIN
  SELECT id FROM cuenta ORDER BY id;
  SELECT COUNT(*) FROM cuenta;
END//
DELIMITER ;
INSERT INTO cuenta VALUES (3, 'tras el disparador');
CALL dos_resultados();
START TRANSACTION;
INSERT INTO cuenta VALUES (4, 'en la transacción');
INSERT INTO cuenta VALUES (1, 'repetida');
INSERT INTO cuenta VALUES (5, 'tras el error');
COMMIT;
SELECT * FROM no_existe;
SELECT id, nota
  FROM cuenta
 WHERE id > 1;
SHOW TABLES;
SET @fin = 'hecho';
VALUES (5);
/*!50503 SELECT 'comentario ejecutable' */;
OPTIMIZE TABLE cuenta;
XA RECOVER;
EXECUTE IMMEDIATE 'SELECT 1';
EXECUTE IMMEDIATE 'CREATE TABLE inmediata (x INT)';
INSERT INTO inmediata VALUES (7);
INSERT INTO cuenta VALUES (6, 'tras VALUES, OPTIMIZE y XA RECOVER');
SELECT COUNT(*) FROM inmediata;
