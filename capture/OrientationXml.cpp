/*
 * Builds the orientation file in memory with libxml2 and returns its bytes. The file is a UTF-8
 * document whose root carries fixed start 0, normal 80 and type 0, the given end and the video
 * size, and one item child per entry in list order. The document is serialized and freed before
 * returning.
 */
#include "OrientationXml.h"

#include <QString>

#include <libxml/tree.h>

namespace {

const xmlChar* x(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

void addAttribute(xmlNodePtr node, const char* name, const QString& value)
{
    // The UTF-8 buffer from toUtf8() lives only until the end of this statement; xmlNewProp copies
    // the value into the node.
    xmlNewProp(node, x(name), x(value.toUtf8().constData()));
}

} // namespace

QByteArray OrientationXml::build(int endMilliseconds, QSizeF videoSize, const QList<Entry>& entries)
{
    xmlDocPtr document = xmlNewDoc(x("1.0"));
    document->encoding = xmlStrdup(x("UTF-8"));
    xmlNodePtr root = xmlNewNode(nullptr, x("orientation"));
    xmlDocSetRootElement(document, root);
    addAttribute(root, "start", QStringLiteral("0"));
    addAttribute(root, "end", QString::asprintf("%d", endMilliseconds));
    addAttribute(root, "normal", QStringLiteral("80"));
    addAttribute(root, "type", QStringLiteral("0"));
    // asprintf formats independently of the process locale, as "%f" in the C locale.
    addAttribute(root, "width", QString::asprintf("%f", videoSize.width()));
    addAttribute(root, "height", QString::asprintf("%f", videoSize.height()));
    for (const Entry& entry : entries) {
        xmlNodePtr item = xmlNewChild(root, nullptr, x("item"), nullptr);
        addAttribute(item, "time", QString::number(entry.time));
        addAttribute(item, "ori", QString::number(entry.ori));
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    // xmlDocDumpMemory allocates a buffer the caller owns; it is copied into the QByteArray before
    // xmlFree releases it.
    xmlDocDumpMemory(document, &bytes, &size);
    const QByteArray result(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
    xmlFreeDoc(document);
    return result;
}
