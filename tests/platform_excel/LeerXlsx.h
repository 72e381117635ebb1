// Test support: reads back the cells of a worksheet of an .xlsx file (unzip -p on its XML).
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace prueba {

// One member of the zip file, as bytes ("" when absent).
inline std::string Miembro(const std::string& xlsx, const std::string& miembro) {
    // Both names go between single quotes, so neither may hold one. The error output is thrown
    // away, and a missing member or archive simply prints nothing, which the caller gets as "".
    std::string orden = "unzip -p '" + xlsx + "' '" + miembro + "' 2>/dev/null";
    FILE* p = ::popen(orden.c_str(), "r");
    if (!p) throw std::runtime_error("unzip could not be run");
    std::string salida;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) salida.append(buffer, n);
    ::pclose(p);
    return salida;
}

inline std::string DesescaparXml(std::string s) {
    // "&amp;" must stay last: the text "&amp;lt;" stands for "&lt;", and undoing "&amp;" first
    // would leave an "&lt;" that the next pass turned into "<".
    static const std::pair<const char*, const char*> entidades[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [de, a] : entidades) {
        std::size_t pos = 0;
        while ((pos = s.find(de, pos)) != std::string::npos) {
            s.replace(pos, std::strlen(de), a);
            // Goes on after the replacement, so the "&" just put in is not read again: "&amp;amp;"
            // becomes "&amp;", not "&".
            pos += std::strlen(a);
        }
    }
    return s;
}

struct CeldaXlsx {
    std::string tipo;   // "text", "number", "formula", "bool", "blank"
    std::string valor;  // the text, the number as written, the formula without "="
    // Stays 0 when the cell has no s attribute.
    int estilo = 0;     // the s attribute
};

// The cells of worksheet n (1-based) by reference ("A1").
inline std::map<std::string, CeldaXlsx> LeerHoja(const std::string& xlsx, int n = 1) {
    const std::string xml = Miembro(xlsx, "xl/worksheets/sheet" + std::to_string(n) + ".xml");
    if (xml.empty()) throw std::runtime_error("no sheet " + std::to_string(n) + " in " + xlsx);
    std::vector<std::string> compartidas;
    const std::string sst = Miembro(xlsx, "xl/sharedStrings.xml");
    // The empty "<t/>" is matched too, as an empty string: it must take its place in the list, or
    // the indexes after it would shift.
    static const std::regex si("<si>(?:<t[^>]*>([^<]*)</t>|<t/>)</si>");
    for (auto it = std::sregex_iterator(sst.begin(), sst.end(), si); it != std::sregex_iterator(); ++it)
        compartidas.push_back(DesescaparXml((*it)[1].str()));

    std::map<std::string, CeldaXlsx> celdas;
    // Groups: reference, attributes, body. A self-closed cell such as <c r="C2" s="1"/> matches
    // with an empty body.
    static const std::regex celda("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)");
    static const std::regex atributoS(" s=\"([0-9]+)\"");
    static const std::regex atributoT(" t=\"([a-zA-Z]+)\"");
    static const std::regex v("<v>([^<]*)</v>");
    static const std::regex f("<f>([^<]*)</f>");
    static const std::regex t("<t[^>]*>([^<]*)</t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), celda); it != std::sregex_iterator(); ++it) {
        const std::string ref = (*it)[1], atributos = (*it)[2], cuerpo = (*it)[3];
        CeldaXlsx c;
        std::smatch m;
        if (std::regex_search(atributos, m, atributoS)) c.estilo = std::stoi(m[1]);
        // Copied out as a string, because the searches below write over m.
        std::string tipo = std::regex_search(atributos, m, atributoT) ? m[1].str() : "";
        // Looked for before the type, since a formula's cell may also carry a <v> with its result
        // and would pass for a number.
        if (std::regex_search(cuerpo, m, f)) {
            c.tipo = "formula";
            c.valor = DesescaparXml(m[1]);
        } else if (tipo == "inlineStr") {
            c.tipo = "text";
            if (std::regex_search(cuerpo, m, t)) c.valor = DesescaparXml(m[1]);
        } else if (tipo == "s") {
            c.tipo = "text";
            // at() throws when the index is past the shared strings read above.
            if (std::regex_search(cuerpo, m, v)) c.valor = compartidas.at(std::stoul(m[1]));
        } else if (tipo == "b") {
            c.tipo = "bool";
            if (std::regex_search(cuerpo, m, v)) c.valor = m[1];
        } else if (std::regex_search(cuerpo, m, v)) {
            c.tipo = "number";
            c.valor = m[1];
        } else {
            // In the file without a value, as a cell that only has a format is.
            c.tipo = "blank";
        }
        // A cell the file does not mention gets no entry, so the map's size counts the cells
        // written.
        celdas[ref] = c;
    }
    return celdas;
}

}  // namespace prueba
