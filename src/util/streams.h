// Serialization streams: CDataStream (memory buffer with a read position),
// CAutoFile (an owned FILE handle) and CBufferedFile (a rewindable
// read-ahead ring buffer over a file).
#ifndef KLQ_STREAMS_H
#define KLQ_STREAMS_H

#include "util/allocators.h"
#include "util/check.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// A growable byte buffer with a read position. Writes append; reads consume
// from the front. size() and empty() refer to the unread bytes. The buffer is
// wiped whenever it is freed.
class CDataStream
{
public:
    typedef std::vector<char, WipeOnFreeAllocator<char>> vector_type;
    typedef vector_type::size_type size_type;
    typedef vector_type::difference_type difference_type;
    typedef vector_type::reference reference;
    typedef vector_type::const_reference const_reference;
    typedef vector_type::value_type value_type;
    typedef vector_type::iterator iterator;
    typedef vector_type::const_iterator const_iterator;

private:
    vector_type vch;
    unsigned int nReadPos;
    int nSerType;
    int nSerVersion;

public:
    CDataStream(int nTypeIn, int nVersionIn) : nReadPos(0), nSerType(nTypeIn), nSerVersion(nVersionIn) {}

    CDataStream(const_iterator pbegin, const_iterator pend, int nTypeIn, int nVersionIn)
        : vch(pbegin, pend), nReadPos(0), nSerType(nTypeIn), nSerVersion(nVersionIn)
    {
    }

    CDataStream(const char* pbegin, const char* pend, int nTypeIn, int nVersionIn)
        : vch(pbegin, pend), nReadPos(0), nSerType(nTypeIn), nSerVersion(nVersionIn)
    {
    }

    template <typename A>
    CDataStream(const std::vector<char, A>& vchIn, int nTypeIn, int nVersionIn)
        : vch(vchIn.begin(), vchIn.end()), nReadPos(0), nSerType(nTypeIn), nSerVersion(nVersionIn)
    {
    }

    template <typename A>
    CDataStream(const std::vector<unsigned char, A>& vchIn, int nTypeIn, int nVersionIn)
        : vch(vchIn.begin(), vchIn.end()), nReadPos(0), nSerType(nTypeIn), nSerVersion(nVersionIn)
    {
    }

    CDataStream& operator+=(const CDataStream& b)
    {
        vch.insert(vch.end(), b.begin(), b.end());
        return *this;
    }

    friend CDataStream operator+(const CDataStream& a, const CDataStream& b)
    {
        CDataStream ret = a;
        ret += b;
        return ret;
    }

    // The unread bytes.
    std::string str() const { return std::string(begin(), end()); }
    const_iterator begin() const { return vch.begin() + nReadPos; }
    iterator begin() { return vch.begin() + nReadPos; }
    const_iterator end() const { return vch.end(); }
    iterator end() { return vch.end(); }
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return vch.size() == nReadPos; }
    // Bytes the buffer holds in memory, read or not.
    size_type capacity() const { return vch.capacity(); }
    const value_type* data() const { return vch.data() + nReadPos; }
    value_type* data() { return vch.data() + nReadPos; }
    const_reference operator[](size_type pos) const { return vch[pos + nReadPos]; }
    reference operator[](size_type pos) { return vch[pos + nReadPos]; }

    void resize(size_type n, value_type c = 0) { vch.resize(n + nReadPos, c); }
    void reserve(size_type n) { vch.reserve(n + nReadPos); }
    void clear()
    {
        vch.clear();
        nReadPos = 0;
    }

    // Inserting at the read position reuses already consumed space when the
    // range fits there, so prepending to a half-read stream does not grow it.
    void insert(iterator it, const char* first, const char* last)
    {
        if (last - first < 0) KLQ_CHECK_FAIL("last - first >= 0");
        const size_type n = static_cast<size_type>(last - first);
        if (it == vch.begin() + nReadPos && n <= nReadPos) {
            nReadPos -= static_cast<unsigned int>(n);
            std::copy(first, last, vch.begin() + nReadPos);
        } else {
            vch.insert(it, first, last);
        }
    }

    // Erasing at the front of the unread data only advances the read position.
    iterator erase(iterator it)
    {
        if (it == vch.begin() + nReadPos) {
            if (++nReadPos >= vch.size()) {
                clear();
                return vch.end();
            }
            return vch.begin() + nReadPos;
        }
        return vch.erase(it);
    }

    iterator erase(iterator first, iterator last)
    {
        if (first == vch.begin() + nReadPos) {
            if (last == vch.end()) {
                clear();
                return vch.end();
            }
            nReadPos = static_cast<unsigned int>(last - vch.begin());
            return last;
        }
        return vch.erase(first, last);
    }

    int GetType() const { return nSerType; }
    void SetType(int n) { nSerType = n; }
    int GetVersion() const { return nSerVersion; }
    void SetVersion(int n) { nSerVersion = n; }

    void read(char* pch, size_t nSize)
    {
        const size_t nNext = static_cast<size_t>(nReadPos) + nSize;
        if (nSize > size()) ThrowStreamFailure("CDataStream::read() : end of data");
        if (nSize != 0) std::memcpy(pch, &vch[nReadPos], nSize);
        if (nNext == vch.size()) {
            // Read to the exact end: start over, keeping the storage.
            clear();
            return;
        }
        nReadPos = static_cast<unsigned int>(nNext);
    }

    void write(const char* pch, size_t nSize)
    {
        if (nSize == 0) return;
        const size_t nOld = vch.size();
        if (pch >= vch.data() && pch < vch.data() + nOld) {
            // The source lies in our own buffer, which may move as it grows.
            const size_t nOffset = static_cast<size_t>(pch - vch.data());
            vch.resize(nOld + nSize);
            std::memmove(&vch[nOld], &vch[nOffset], nSize);
            return;
        }
        vch.resize(nOld + nSize);
        std::memcpy(&vch[nOld], pch, nSize);
    }

    // Written into another stream, a CDataStream is its unread bytes.
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        if (size() != 0) s.write(data(), size());
    }

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }

    template <typename T>
    CDataStream& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }
};

// A stream over a FILE handle that it owns and closes when destroyed (unless
// closed or released before). Reads and writes move exactly n bytes or throw.
class CAutoFile
{
private:
    int nSerType;
    int nSerVersion;
    FILE* file;

public:
    CAutoFile(FILE* filenew, int nTypeIn, int nVersionIn) : nSerType(nTypeIn), nSerVersion(nVersionIn), file(filenew) {}
    ~CAutoFile() { fclose(); }

    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    void fclose()
    {
        if (file) {
            ::fclose(file);
            file = nullptr;
        }
    }

    // Gives the handle back to the caller without closing it.
    FILE* release()
    {
        FILE* ret = file;
        file = nullptr;
        return ret;
    }

    // The handle for direct use; it stays owned by this object.
    FILE* Get() const { return file; }
    bool IsNull() const { return file == nullptr; }

    int GetType() const { return nSerType; }
    int GetVersion() const { return nSerVersion; }

    void read(char* pch, size_t nSize)
    {
        if (!file) ThrowStreamFailure("CAutoFile::read : file handle is NULL");
        if (fread(pch, 1, nSize, file) != nSize)
            ThrowStreamFailure(feof(file) ? "CAutoFile::read : end of file" : "CAutoFile::read : fread failed");
    }

    void write(const char* pch, size_t nSize)
    {
        if (!file) ThrowStreamFailure("CAutoFile::write : file handle is NULL");
        if (fwrite(pch, 1, nSize, file) != nSize) ThrowStreamFailure("CAutoFile::write : write failed");
    }

    template <typename T>
    CAutoFile& operator<<(const T& obj)
    {
        if (!file) ThrowStreamFailure("CAutoFile::operator<< : file handle is NULL");
        ::Serialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }

    template <typename T>
    CAutoFile& operator>>(T&& obj)
    {
        if (!file) ThrowStreamFailure("CAutoFile::operator>> : file handle is NULL");
        ::Unserialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }
};

// Reads a file of nFileSize bytes whose last 32 bytes are a checksum of the
// rest: the rest into vchData, the checksum into hash. A file shorter than
// the checksum gives no data, and reading the checksum then fails. Throws
// the file's stream failures.
inline void ReadDataAndChecksum(CAutoFile& file, uint64_t nFileSize, std::vector<unsigned char>& vchData,
                                uint256& hash)
{
    const uint64_t nDataSize = nFileSize >= sizeof(uint256) ? nFileSize - sizeof(uint256) : 0;
    vchData.resize(static_cast<size_t>(nDataSize));
    if (nDataSize) file.read(reinterpret_cast<char*>(vchData.data()), vchData.size());
    file >> hash;
}

// A read-only stream over a file through a ring buffer that keeps the last
// nRewindReserve consumed bytes, so the reader can scan forward for a marker
// and step back without seeking the file. Owns and closes the file.
class CBufferedFile
{
private:
    int nSerType;
    int nSerVersion;
    FILE* src;
    uint64_t nFetchedPos;   // bytes read from the file
    uint64_t nConsumedPos;  // bytes handed to the reader (the read position)
    uint64_t nLimitPos;     // reads may not pass this position
    uint64_t nRewindReserve; // consumed bytes kept for stepping back
    std::vector<char> vchBuf; // file position p lives at index p % size

    // Reads more of the file into the free part of the buffer; false when
    // there is no free space.
    bool Fill()
    {
        const uint32_t nBufSize = static_cast<uint32_t>(vchBuf.size());
        const uint32_t pos = static_cast<uint32_t>(nFetchedPos % nBufSize);
        uint32_t readNow = nBufSize - pos;
        const uint32_t nAvail =
            nBufSize - static_cast<uint32_t>(nFetchedPos - nConsumedPos) - static_cast<uint32_t>(nRewindReserve);
        if (nAvail < readNow) readNow = nAvail;
        if (readNow == 0) return false;
        const size_t nRead = fread(&vchBuf[pos], 1, readNow, src);
        if (nRead == 0)
            ThrowStreamFailure(feof(src) ? "CBufferedFile::Fill : end of file" : "CBufferedFile::Fill : fread failed");
        nFetchedPos += nRead;
        return true;
    }

public:
    CBufferedFile(FILE* fileIn, uint64_t nBufSize, uint64_t nRewindIn, int nTypeIn, int nVersionIn)
        : nSerType(nTypeIn), nSerVersion(nVersionIn), src(fileIn), nFetchedPos(0), nConsumedPos(0),
          nLimitPos(std::numeric_limits<uint64_t>::max()), nRewindReserve(nRewindIn), vchBuf(nBufSize, 0)
    {
        KLQ_CHECK(nRewindIn < nBufSize && nBufSize <= std::numeric_limits<uint32_t>::max());
    }

    ~CBufferedFile() { fclose(); }

    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    int GetType() const { return nSerType; }
    int GetVersion() const { return nSerVersion; }

    void fclose()
    {
        if (src) {
            ::fclose(src);
            src = nullptr;
        }
    }

    // True when every byte of the file has been consumed.
    bool AtEnd() const { return nConsumedPos == nFetchedPos && (src == nullptr || feof(src)); }

    void read(char* pch, size_t nSize)
    {
        if (nConsumedPos + nSize > nLimitPos) ThrowStreamFailure("Read attempted past buffer limit");
        if (nSize + nRewindReserve > vchBuf.size()) ThrowStreamFailure("Read larger than buffer size");
        while (nSize > 0) {
            if (nConsumedPos == nFetchedPos) Fill();
            const size_t pos = static_cast<size_t>(nConsumedPos % vchBuf.size());
            size_t nNow = nSize;
            if (nNow + pos > vchBuf.size()) nNow = vchBuf.size() - pos;
            if (nNow + nConsumedPos > nFetchedPos) nNow = static_cast<size_t>(nFetchedPos - nConsumedPos);
            std::memcpy(pch, &vchBuf[pos], nNow);
            nConsumedPos += nNow;
            pch += nNow;
            nSize -= nNow;
        }
    }

    uint64_t GetReadPosition() const { return nConsumedPos; }

    // Moves the read position; at most nRewindReserve bytes behind what was
    // fetched and not past it. False (and the nearest allowed position) when
    // the request is out of that range.
    bool SetReadPosition(uint64_t nPos)
    {
        nConsumedPos = nPos;
        if (nConsumedPos + nRewindReserve < nFetchedPos) {
            nConsumedPos = nFetchedPos - nRewindReserve;
            return false;
        }
        if (nConsumedPos > nFetchedPos) {
            nConsumedPos = nFetchedPos;
            return false;
        }
        return true;
    }

    // Limits reads to positions before nPos; without an argument, no limit.
    bool SetReadLimit(uint64_t nPos = std::numeric_limits<uint64_t>::max())
    {
        if (nPos < nConsumedPos) return false;
        nLimitPos = nPos;
        return true;
    }

    // Advances until the next byte is ch, without consuming it.
    void SeekToByte(unsigned char ch)
    {
        while (true) {
            if (nConsumedPos == nFetchedPos) Fill();
            if (static_cast<unsigned char>(vchBuf[nConsumedPos % vchBuf.size()]) == ch) break;
            nConsumedPos++;
        }
    }

    template <typename T>
    CBufferedFile& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }
};

#endif // KLQ_STREAMS_H
