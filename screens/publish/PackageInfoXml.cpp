/*
 * Parses the source file and deep-copies its root element, with all children, into a new document.
 * Only the "start" and "end" attributes that already exist are overwritten. The result is
 * serialized as UTF-8 and written over the target. Only the root element's subtree is carried
 * over.
 */
#include "PackageInfoXml.h"

#include <QByteArray>
#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

const xmlChar* x(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

void setExisting(xmlNode* root, const char* name, int value)
{
    // xmlSetProp replaces the value where it stands, so attribute order is kept.
    if (xmlHasProp(root, x(name)))
        xmlSetProp(root, x(name), x(QByteArray::number(value).constData()));
}

} // namespace

bool PackageInfoXml::writeRange(const QString& sourcePath, const QString& targetPath, int startMilliseconds,
                                int endMilliseconds)
{
    Document document(xmlNewDoc(x("1.0")));
    // Parsing fetches nothing over the network and prints no errors. A failed parse leaves source
    // null and takes the fallback branch.
    Document source(xmlReadFile(QFile::encodeName(sourcePath).constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* sourceRoot = source ? xmlDocGetRootElement(source.get()) : nullptr;
    xmlNode* root = nullptr;
    if (sourceRoot) {
        root = xmlDocCopyNode(sourceRoot, document.get(), 1);
        setExisting(root, "start", startMilliseconds);
        setExisting(root, "end", endMilliseconds);
    } else {
        root = xmlNewDocNode(document.get(), nullptr, x("orientation"), nullptr);
        xmlNewProp(root, x("start"), x(QByteArray::number(startMilliseconds).constData()));
        xmlNewProp(root, x("end"), x(QByteArray::number(endMilliseconds).constData()));
    }
    xmlDocSetRootElement(document.get(), root);

    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.get(), &bytes, &size, "UTF-8");
    const QByteArray data(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);

    QFile target(targetPath);
    // A short write counts as failure, like a target that cannot be opened.
    return target.open(QIODevice::WriteOnly | QIODevice::Truncate) && target.write(data) == data.size();
}
