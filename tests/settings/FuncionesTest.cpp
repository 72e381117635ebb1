/*
 * Checks how settings are read from and written to INI files: where the program's own file lives,
 * how a write edits it in place, and which files or texts are turned down. The tests work in
 * scratch folders and mostly compare the whole file byte by byte, so an unwanted change to a
 * neighbouring line shows too. An empty file name stands for the program's own file, the one
 * ArchivoIniSistema names. A failed write is seen only through the error boxes that Mensajes
 * records, so that recorder has to exist before the first write of a test that counts them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "settings/EntornoPrueba.h"
#include "settings/Funciones.h"

namespace fs = std::filesystem;
using prueba::EscribirTexto;
using prueba::LeerTexto;

namespace {

// The link /proc/self/exe points to the running executable, so the expected name follows the test
// program's real file name. The name is used whole, which matches ArchivoIniDe only while it has
// no extension to cut.
std::string NombreDelPrograma() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

}  // namespace

TEST(ArchivoIni, FollowsTheProgramFileNameInTheConfigurationFolder) {
    prueba::ConfiguracionPrivada config;
    const std::string dir = config.Config();
    EXPECT_EQ(DirectorioWindows(), dir);
    EXPECT_EQ(ArchivoIniDe("/opt/app/Q.exe"), dir + "/Q.ini");
    EXPECT_EQ(ArchivoIniDe("/usr/bin/trevanta"), dir + "/trevanta.ini");
    // Only the last extension is cut, and dots in folder names do not count: prog.v2.bin gives
    // prog.v2.ini.
    EXPECT_EQ(ArchivoIniDe("/a/b.c/prog.v2.bin"), dir + "/prog.v2.ini");
    EXPECT_EQ(ArchivoIniSistema(), dir + "/" + NombreDelPrograma() + ".ini");
}

TEST(ArchivoIni, ConfigurationFolderFromTheEnvironment) {
    prueba::Carpeta raiz;
    struct Caso {
        std::optional<std::string> xdg;
        std::string esperado;
    } casos[] = {
        {raiz / "xdg", raiz / "xdg"},
        {raiz / "xdg/", raiz / "xdg"},
        {std::string("relative/config"), raiz / "home/.config"},  // not absolute: ignored
        {std::string(""), raiz / "home/.config"},
        {std::nullopt, raiz / "home/.config"},
    };
    // HOME stays set for the whole loop, while each pass sets or unsets XDG_CONFIG_HOME and puts
    // it back before the next one.
    prueba::Variable home("HOME", raiz / "home");
    for (const Caso& c : casos) {
        prueba::Variable xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(DirectorioWindows(), c.esperado) << c.xdg.value_or("(unset)");
    }
}

TEST(LeerIni, FirstWriteCreatesFileSectionAndKey) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    const std::string archivo = ArchivoIniSistema();
    // ConfiguracionPrivada creates the home folder but not this one, so the first write has to
    // make it.
    EXPECT_FALSE(fs::exists(config.Config()));
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "");

    EscribirIni("", "PLANILLA", "TIPO", "1");
    EXPECT_TRUE(mensajes.errores.empty());
    EXPECT_EQ(LeerTexto(archivo), "[PLANILLA]\nTIPO=1\n");
    // The empty name and the full path reach the same file, and section and key match in any
    // letter case.
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "1");
    EXPECT_EQ(LeerIni(archivo, "planilla", "tipo"), "1");
    // Nothing but the file itself is left in the folder (no scratch copy).
    EXPECT_EQ(std::distance(fs::directory_iterator(config.Config()), fs::directory_iterator()), 1);

    // A copy of the program under another name has a settings file of its own.
    EXPECT_EQ(LeerIni(ArchivoIniDe("/somewhere/otro-nombre"), "PLANILLA", "TIPO"), "");
}

TEST(LeerIni, CreatesTheConfigurationFolderUnderHome) {
    prueba::Carpeta raiz;
    // This home folder does not exist yet, so the write has to create both it and .config inside
    // it.
    prueba::Variable home("HOME", raiz / "home");
    prueba::Variable xdg("XDG_CONFIG_HOME", std::nullopt);
    prueba::Mensajes mensajes;
    EscribirIni("", "PLANILLA", "TIPO", "0");
    EXPECT_TRUE(mensajes.errores.empty());
    EXPECT_EQ(LeerTexto(raiz / ("home/.config/" + NombreDelPrograma() + ".ini")), "[PLANILLA]\nTIPO=0\n");
}

TEST(EscribirIni, ReplacesInPlaceAndKeepsTheRestOfTheFile) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    const std::string archivo = carpeta / "x.ini";
    EscribirTexto(archivo,
                  "; comment line\n"
                  "[Otra]\n"
                  "TIPO=9\n"
                  "\n"
                  "[planilla]\n"
                  "Color = azul\n"
                  "tipo=0\n"
                  "Tipo=7\n"
                  "\n"
                  "[Final]\n"
                  "a=b\n");
    // The section is found as [planilla] and its header keeps that spelling, but the replaced line
    // takes the caller's: tipo=0 becomes TIPO=1 and the duplicate Tipo=7 is dropped. The TIPO of
    // [Otra] must stay 9.
    EscribirIni(archivo, "PLANILLA", "TIPO", "1");
    EscribirIni(archivo, "PLANILLA", "TIPO", "2");   // the same key twice: one line, last value
    EscribirIni(archivo, "Planilla", "Nueva", "x");  // a new key goes after the section's last key
    EscribirIni(archivo, "Nueva", "K", "v");         // a new section goes at the end
    EXPECT_TRUE(mensajes.errores.empty());
    EXPECT_EQ(LeerTexto(archivo),
              "; comment line\n"
              "[Otra]\n"
              "TIPO=9\n"
              "\n"
              "[planilla]\n"
              "Color = azul\n"
              "TIPO=2\n"
              "Nueva=x\n"
              "\n"
              "[Final]\n"
              "a=b\n"
              "[Nueva]\n"
              "K=v\n");
    EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "2");
    EXPECT_EQ(LeerIni(archivo, "Otra", "tipo"), "9");
    EXPECT_EQ(LeerIni(archivo, "planilla", "COLOR"), "azul");
}

TEST(EscribirIni, KeepsWindowsLineEnds) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    const std::string archivo = carpeta / "crlf.ini";
    EscribirTexto(archivo, "[PLANILLA]\r\nTIPO=0\r\n");
    EscribirIni(archivo, "PLANILLA", "TIPO", "1");
    EXPECT_EQ(LeerTexto(archivo), "[PLANILLA]\r\nTIPO=1\r\n");
    EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "1");
}

// Lines the write does not change keep every byte, whatever ends them; a line the writer
// makes gets the break of the file's first line.
TEST(EscribirIni, LinesNotChangedKeepEveryByte) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    // A replaced line keeps its own ending, even if that is none at the end of the file. In k=v CR
    // CR LF only the final CR LF is the break, so the first CR goes away with the old value. A
    // line added after an unfinished last line needs a break before it: [B], x=1 with no break
    // gets one, then [A] and k=w.
    const struct Caso {
        const char* antes;
        const char* despues;  // after writing A/k=w twice
    } casos[] = {
        {"[A]\nk=v\r\r\n", "[A]\nk=w\r\n"},
        {"[A]\nx=1\r\r\nk=v\n", "[A]\nx=1\r\r\nk=w\n"},
        {"[A]\r\nx=1\ny=\r2\r\n", "[A]\r\nx=1\ny=\r2\r\nk=w\r\n"},
        {"[A]\nk=v", "[A]\nk=w"},
        {"[B]\nx=1", "[B]\nx=1\n[A]\nk=w\n"},
        {"[A]\r\nx=1", "[A]\r\nx=1\r\nk=w\r\n"},
        {"[B]\nx=1\r", "[B]\nx=1\r\n[A]\nk=w\n"},
        {"[A]\nk=v\r", "[A]\nk=w\r"},
        {"; nota\r\r\n[A]\nk=v\r\n", "; nota\r\r\n[A]\nk=w\r\n"},
    };
    for (const Caso& caso : casos) {
        const std::string archivo = carpeta / "bytes.ini";
        EscribirTexto(archivo, caso.antes);
        EscribirIni(archivo, "A", "k", "w");
        EXPECT_EQ(LeerTexto(archivo), caso.despues) << caso.antes;
        // Writing the same value again must change nothing: no second k line, no second [A]
        // section and no extra break.
        EscribirIni(archivo, "A", "k", "w");
        EXPECT_EQ(LeerTexto(archivo), caso.despues) << caso.antes;
    }
    EXPECT_TRUE(mensajes.errores.empty());
}

TEST(LeerIni, StoredTextsAsTheProfileFunctionsReadThem) {
    prueba::Carpeta carpeta;
    const std::string archivo = carpeta / "v.ini";
    // Longer than a read returns: of these 250 characters only the first 199 come back.
    const std::string largo(250, 'a');
    // The contents are std::string because one case holds a NUL byte. Its explicit length of 21 is
    // 18 bytes of text plus three control bytes; without it the text would end at the NUL and read
    // as a valid file.
    struct Caso {
        std::string contenido;
        std::string esperado;
    } casos[] = {
        {"[PLANILLA]\nTIPO=%\n", ""},  // the default marker reads as nothing
        {"[PLANILLA]\nTIPO= %  \n", ""},
        {"[PLANILLA]\nTIPO=%%\n", "%%"},
        {"[PLANILLA]\nTIPO=\"1\"\n", "1"},        // one pair of quotes is dropped
        {"[PLANILLA]\nTIPO=  1 \t\n", "1"},       // blanks around the value
        {"  [ planilla ]  \n  tipo  =1\n", "1"},  // blanks around names, any letter case
        {"[PLANILLA]\nTIPO=" + largo + "\n", std::string(199, 'a')},
        {"[PLANILLA]\nTIPO=1\n[PLANILLA]\nTIPO=2\n", "1"},  // the first section counts
        {"[PLANILLA]\nTIPO=a=b\n", "a=b"},
        {"[OTRA]\nTIPO=1\n", ""},
        {"TIPO=1\n", ""},                                         // a key before any section
        {"[PLANILLA\nTIPO=1\n", ""},                              // a broken section header
        {"[PLANILLA]\nTIPO\n", ""},                               // no "="
        {"[PLANILLA]\nTIPO=1", "1"},                              // no line break at the end
        {std::string("[PLANILLA]\nTIPO=1\n\0\x01\x02", 21), ""},  // binary: not a settings file
        {"", ""},
    };
    for (const Caso& c : casos) {
        EscribirTexto(archivo, c.contenido);
        EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), c.esperado) << c.contenido;
    }
}

TEST(LeerIni, FilesThatAreNotSettingsReadAsNothing) {
    prueba::Carpeta carpeta;
    EXPECT_EQ(LeerIni(carpeta / "missing.ini", "PLANILLA", "TIPO"), "");
    fs::create_directory(carpeta / "dir.ini");
    EXPECT_EQ(LeerIni(carpeta / "dir.ini", "PLANILLA", "TIPO"), "");
    // The wanted key comes first and is well formed, followed by a comment line of 2 MiB (2 << 20
    // bytes). Reading nothing shows that an oversized file is refused whole, not read up to a
    // limit.
    std::string enorme = "[PLANILLA]\nTIPO=1\n" + std::string(2 << 20, ';') + "\n";
    EscribirTexto(carpeta / "huge.ini", enorme);
    EXPECT_EQ(LeerIni(carpeta / "huge.ini", "PLANILLA", "TIPO"), "");
}

TEST(EscribirIni, FailureShowsOneFourLineErrorBoxAndGoesOn) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    EscribirTexto(carpeta / "file", "not a folder");

    // The settings folder cannot be made (its parent is a file).
    {
        // The variable lives only in this block, and the path must be asked for after it is set,
        // since it depends on the environment.
        prueba::Variable xdg("XDG_CONFIG_HOME", carpeta / "file/config");
        const std::string archivo = ArchivoIniSistema();
        EscribirIni("", "PLANILLA", "TIPO", "1");
        ASSERT_EQ(mensajes.errores.size(), 1u);
        // The four lines of the message are separated by a carriage return alone, not by a line
        // feed.
        EXPECT_EQ(mensajes.errores[0],
                  "No se pudo escribir en " + archivo + "\rGrupo: PLANILLA\rClave: TIPO\rValor: 1");
        EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "");
    }
    mensajes.errores.clear();

    // An existing file that is not a settings file is left alone.
    const std::string binario = carpeta / "bin.ini";
    // The literal is split because a hex escape takes every hex digit after it, so the E would
    // become part of \x7f. The length of 7 keeps the three NUL bytes at the end.
    const std::string contenido(
        "\x7f"
        "ELF\0\0\0",
        7);
    EscribirTexto(binario, contenido);
    EscribirIni(binario, "PLANILLA", "TIPO", "0");
    EXPECT_EQ(mensajes.errores.size(), 1u);
    EXPECT_EQ(LeerTexto(binario), contenido);
    mensajes.errores.clear();

    // Texts that would break the file's lines are refused; the file keeps its value.
    const std::string archivo = carpeta / "ok.ini";
    EscribirIni(archivo, "PLANILLA", "TIPO", "1");
    // Each of these four writes fails for a different reason: a line break in the value, a closing
    // bracket in the section, an equals sign in the key, and an empty section. Each adds one error
    // box, hence the count of 4.
    EscribirIni(archivo, "PLANILLA", "TIPO", "2\n[OTRA]\nX=1");
    EscribirIni(archivo, "PLAN]ILLA", "TIPO", "2");
    EscribirIni(archivo, "PLANILLA", "TI=PO", "2");
    EscribirIni(archivo, "", "TIPO", "2");
    EXPECT_EQ(mensajes.errores.size(), 4u);
    EXPECT_EQ(LeerTexto(archivo), "[PLANILLA]\nTIPO=1\n");
}

TEST(EscribirIni, WritesThroughALinkAndKeepsTheFileMode) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    const std::string real = carpeta / "real.ini";
    EscribirTexto(real, "[A]\nk=1\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, carpeta / "link.ini");
    // The write must land in the link's target. Putting a new file in place of the link's own path
    // would leave real.ini with the old value and the link gone.
    EscribirIni(carpeta / "link.ini", "A", "k", "2");
    EXPECT_TRUE(mensajes.errores.empty());
    EXPECT_TRUE(fs::is_symlink(carpeta / "link.ini"));
    EXPECT_EQ(LeerTexto(real), "[A]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission and special bits, so a mode
    // widened or narrowed by the write would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(EscribirIni, AWriteThatWouldOutgrowTheReaderIsRefusedAndTheFileKept) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    const std::string archivo = carpeta / "lleno.ini";
    // A file just under the size the reader takes, with the alias password in it.
    std::string contenido = "[ALIAS]\nPASSWORD=guardada\n[RELLENO]\n";
    // The size is part of each key, so no key repeats. The loop stops at 1048476 bytes or at most
    // 14 more, still under 1 MiB (1048576).
    while (contenido.size() < (1u << 20) - 100)
        contenido += "clave" + std::to_string(contenido.size()) + "=x\n";
    EscribirTexto(archivo, contenido);
    ASSERT_EQ(LeerIni(archivo, "ALIAS", "PASSWORD"), "guardada");

    const std::string largo(200, 'v');
    // The new line takes 207 bytes: nueva, the equals sign, 200 characters and the break. That
    // passes 1 MiB, and a file that large would read as nothing, losing the stored password with
    // it.
    EscribirIni(archivo, "RELLENO", "nueva", largo);
    ASSERT_EQ(mensajes.errores.size(), 1u);
    EXPECT_EQ(mensajes.errores[0],
              "No se pudo escribir en " + archivo + "\rGrupo: RELLENO\rClave: nueva\rValor: " + largo);
    EXPECT_EQ(LeerTexto(archivo), contenido);
    EXPECT_EQ(LeerIni(archivo, "ALIAS", "PASSWORD"), "guardada");

    // A write that still fits goes through.
    EscribirIni(archivo, "ALIAS", "PASSWORD", "otra");
    // The count is still 1 from the refused write, since the list was not cleared. This write fits
    // because otra is four bytes shorter than guardada.
    EXPECT_EQ(mensajes.errores.size(), 1u);
    EXPECT_EQ(LeerIni(archivo, "ALIAS", "PASSWORD"), "otra");
}

TEST(LeerIni, AByteOrderMarkIsSkippedOnReadAndKeptOnWrite) {
    prueba::Carpeta carpeta;
    prueba::Mensajes mensajes;
    const std::string archivo = carpeta / "bom.ini";
    // The three bytes of the mark stand right before the bracket, so unless they are skipped the
    // first line is not seen as a section header and TIPO belongs to no section.
    EscribirTexto(archivo, "\xEF\xBB\xBF[PLANILLA]\r\nTIPO=1\r\n");
    EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "1");
    EscribirIni(archivo, "PLANILLA", "TIPO", "0");
    EXPECT_TRUE(mensajes.errores.empty());
    EXPECT_EQ(LeerTexto(archivo), "\xEF\xBB\xBF[PLANILLA]\r\nTIPO=0\r\n");
    EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "0");
}
