// The one writer of the program's files: the new content replaces the old only whole and on
// disk; the old file's mode and a symbolic link to it are kept; a failure leaves the old
// content and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
