// The one writer of the program's files: the new content replaces the old only whole and on
// disk; the old file's mode and a symbolic link to it are kept; a failure leaves the old
// content and no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/files/SafeFile.h"
#include "settings/EntornoPrueba.h"

namespace fs = std::filesystem;

namespace {

mode_t Modo(const std::string& ruta) {
    struct stat st {};
    ::stat(ruta.c_str(), &st);
    return st.st_mode & 07777;
}

std::size_t Entradas(const fs::path& carpeta) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()));
}

}  // namespace

TEST(ArchivoSeguro, ReplacesTheContentKeepingTheModeAndTheLink) {
    prueba::Carpeta carpeta;
    const std::string archivo = carpeta / "a.txt";
    prueba::EscribirTexto(archivo, "viejo");
    ::chmod(archivo.c_str(), 0640);
    EXPECT_EQ(files::ReplaceFile(archivo, "nuevo\r\n"), 0);
    EXPECT_EQ(prueba::LeerTexto(archivo), "nuevo\r\n");
    EXPECT_EQ(Modo(archivo), 0640u);

    // A new file: the mode asked for, less the umask.
    const mode_t antes = ::umask(022);
    EXPECT_EQ(files::ReplaceFile(carpeta / "b.txt", ""), 0);
    EXPECT_EQ(files::ReplaceFile(carpeta / "c.ini", "x", 0600), 0);
    ::umask(antes);
    EXPECT_EQ(Modo(carpeta / "b.txt"), 0644u);
    EXPECT_EQ(prueba::LeerTexto(carpeta / "b.txt"), "");
    EXPECT_EQ(Modo(carpeta / "c.ini"), 0600u);

    // Through a link: the target gets the content, the link stays a link.
    fs::create_symlink(archivo, carpeta / "enlace");
    EXPECT_EQ(files::ReplaceFile(carpeta / "enlace", "por el enlace"), 0);
    EXPECT_TRUE(fs::is_symlink(carpeta / "enlace"));
    EXPECT_EQ(prueba::LeerTexto(archivo), "por el enlace");
    EXPECT_EQ(Entradas(carpeta.Ruta()), 4u) << "no temporary file left";
}

TEST(ArchivoSeguro, AFailureLeavesTheOldFileAndNoTemporary) {
    prueba::Carpeta carpeta;
    fs::create_directory(carpeta / "carpeta");
    EXPECT_EQ(files::ReplaceFile(carpeta / "carpeta", "x"), EISDIR);
    EXPECT_EQ(files::ReplaceFile(carpeta / "no/existe.txt", "x"), ENOENT);
    EXPECT_EQ(Entradas(carpeta.Ruta()), 1u);
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directory(carpeta / "ro");
        prueba::EscribirTexto(carpeta / "ro/a.txt", "viejo");
        fs::permissions(carpeta / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(files::ReplaceFile(carpeta / "ro/a.txt", "nuevo"), EACCES);
        EXPECT_EQ(prueba::LeerTexto(carpeta / "ro/a.txt"), "viejo");
        fs::permissions(carpeta / "ro", fs::perms::owner_all);
        EXPECT_EQ(Entradas(carpeta / "ro"), 1u);
    }
    EXPECT_EQ(files::ErrorText(ENOSPC), "no queda espacio en el disco");
    EXPECT_TRUE(files::IsNoSpace(EFBIG));
}

TEST(ArchivoSeguro, AFileWrittenElsewhereIsCommittedOrRemoved) {
    prueba::Carpeta carpeta;
    prueba::EscribirTexto(carpeta / "hecho.part", "contenido");
    EXPECT_EQ(files::CommitFile(carpeta / "hecho.part", carpeta / "hecho"), 0);
    EXPECT_EQ(prueba::LeerTexto(carpeta / "hecho"), "contenido");
    EXPECT_FALSE(fs::exists(carpeta / "hecho.part"));

    prueba::EscribirTexto(carpeta / "otro.part", "contenido");
    EXPECT_EQ(files::CommitFile(carpeta / "otro.part", carpeta / "no/existe"), ENOENT);
    EXPECT_FALSE(fs::exists(carpeta / "otro.part"));
    EXPECT_EQ(files::CommitFile(carpeta / "nada.part", carpeta / "nada"), ENOENT);
    EXPECT_EQ(Entradas(carpeta.Ruta()), 1u);
}

// A write killed between making its temporary file and renaming it leaves ".name.XXXXXX"
// beside the target. The next write of that file removes its own old leftovers, and only
// those: a fresh one (maybe another process's live write), another file's, a name that only
// looks alike, a folder or a link of that name stay.
TEST(ArchivoSeguro, TheNextWriteRemovesOnlyItsOwnOldLeftovers) {
    prueba::Carpeta carpeta;
    const std::string archivo = carpeta / "q.sql";
    auto envejecer = [](const std::string& ruta) {
        const fs::file_time_type hace = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(ruta, hace);
    };
    const std::string viejo = carpeta / ".q.sql.Ab12Cd";
    const std::string otroViejo = carpeta / ".q.sql.zzzzzz";
    const std::string fresco = carpeta / ".q.sql.Xy34Zw";
    const std::string ajeno = carpeta / ".r.sql.Ab12Cd";
    const std::string parecido = carpeta / ".q.sql.Ab12C-";
    const std::string corto = carpeta / ".q.sql.Ab12";
    for (const std::string& r : {viejo, otroViejo, fresco, ajeno, parecido, corto}) {
        prueba::EscribirTexto(r, "a medias");
        if (r != fresco) envejecer(r);
    }
    fs::create_directory(carpeta / ".q.sql.carpet");
    envejecer(carpeta / ".q.sql.carpet");
    const std::string enlace = carpeta / ".q.sql.enlace";
    fs::create_symlink(ajeno, enlace);
    const timespec haceUnaHora[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, enlace.c_str(), haceUnaHora, AT_SYMLINK_NOFOLLOW), 0);

    EXPECT_EQ(files::ReplaceFile(archivo, "select 1\r\n"), 0);
    EXPECT_EQ(prueba::LeerTexto(archivo), "select 1\r\n");
    std::set<std::string> quedan;
    for (const auto& e : fs::directory_iterator(carpeta.Ruta())) quedan.insert(e.path().filename().string());
    const std::set<std::string> esperadas = {"q.sql",       ".q.sql.Xy34Zw", ".r.sql.Ab12Cd", ".q.sql.Ab12C-",
                                             ".q.sql.Ab12", ".q.sql.carpet", ".q.sql.enlace"};
    EXPECT_EQ(quedan, esperadas);

    // The same through the cleaning a start makes for the program's own files.
    prueba::EscribirTexto(viejo, "otra vez");
    envejecer(viejo);
    EXPECT_EQ(files::RemoveLeftovers(archivo), 1);
    EXPECT_FALSE(fs::exists(viejo));
}
