/*
 * Lists the ELF images mapped into this process by handing collect to dl_iterate_phdr, which calls
 * it once per image with the list as its data. collect walks each image's program headers to find
 * the segment that maps the ELF header, the first executable segment and a GNU build-id note. It
 * then reads the magic, class and machine straight from the header in memory.
 */
#include "BinaryImages.h"

#include <QFileInfo>

#include <cstring>

#include <elf.h>
#include <link.h>

namespace {

// Copies rather than dereferencing, so the address need not be aligned for a 32-bit read.
quint32 firstWord(quintptr address)
{
    quint32 word = 0;
    std::memcpy(&word, reinterpret_cast<const void*>(address), sizeof word);
    return word;
}

// Each note is a 12-byte header followed by its name and description, each padded to 4 bytes: a
// name size of 4 and a description size of 20 put the next note 12+4+20 bytes on. The walk stops
// when a note would run past size.
QByteArray buildIdIn(quintptr notes, size_t size)
{
    size_t offset = 0;
    while (offset + sizeof(ElfW(Nhdr)) <= size) {
        const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(notes + offset);
        const size_t nameBytes = (note->n_namesz + 3) & ~size_t(3);
        const size_t descBytes = (note->n_descsz + 3) & ~size_t(3);
        const char* name = reinterpret_cast<const char*>(note + 1);
        const char* desc = name + nameBytes;
        if (offset + sizeof(ElfW(Nhdr)) + nameBytes + note->n_descsz > size)
            break;
        if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
            return QByteArray(desc, int(note->n_descsz));
        offset += sizeof(ElfW(Nhdr)) + nameBytes + descBytes;
    }
    return {};
}

// Returning 0 makes dl_iterate_phdr go on to the next image; the first image reported is taken to
// be the executable.
int collect(dl_phdr_info* info, size_t, void* data)
{
    auto* images = static_cast<QList<BinaryImages::Image>*>(data);
    BinaryImages::Image image;
    image.path = info->dlpi_name && *info->dlpi_name ? QString::fromLocal8Bit(info->dlpi_name) : QString();
    if (images->isEmpty() && image.path.isEmpty())
        image.path = BinaryImages::executablePath(); // the loader names the executable ""

    bool headerFound = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const quintptr address = info->dlpi_addr + segment.p_vaddr;
        // The loadable segment at file offset 0 holds the ELF header; only the first one counts.
        if (segment.p_type == PT_LOAD && segment.p_offset == 0 && !headerFound) {
            image.headerAddress = address;
            headerFound = true;
        }
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) && !image.hasText) {
            image.hasText = true;
            // p_vaddr without dlpi_addr, so this is the link-time address rather than where it is
            // mapped.
            image.textAddress = segment.p_vaddr;
        }
        if (segment.p_type == PT_NOTE && image.buildId.isEmpty())
            image.buildId = buildIdIn(address, segment.p_memsz);
    }
    // Without a segment at offset 0 nothing is read from memory and validHeader stays false.
    if (headerFound) {
        image.magic = firstWord(image.headerAddress);
        const auto* ident = reinterpret_cast<const unsigned char*>(image.headerAddress);
        image.validHeader = std::memcmp(ident, ELFMAG, SELFMAG) == 0;
        if (image.validHeader) {
            image.is64Bit = ident[EI_CLASS] == ELFCLASS64;
            image.machine = image.is64Bit ? reinterpret_cast<const Elf64_Ehdr*>(ident)->e_machine
                                          : reinterpret_cast<const Elf32_Ehdr*>(ident)->e_machine;
        }
    }
    images->append(image);
    return 0;
}

} // namespace

QList<BinaryImages::Image> BinaryImages::loaded()
{
    QList<Image> images;
    ::dl_iterate_phdr(collect, &images);
    return images;
}

QString BinaryImages::executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}
