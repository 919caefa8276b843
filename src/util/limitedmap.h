// limitedmap: an ordered map with a capacity that, when full, forgets the
// entry with the smallest value to make room for a new key.
#ifndef KLQ_LIMITEDMAP_H
#define KLQ_LIMITEDMAP_H

#include "util/check.h"

#include <cstddef>
#include <map>
#include <utility>

template <typename K, typename V>
class limitedmap
{
public:
    typedef K key_type;
    typedef V mapped_type;
    typedef std::pair<const key_type, mapped_type> value_type;
    typedef typename std::map<K, V>::const_iterator const_iterator;
    typedef typename std::map<K, V>::size_type size_type;

protected:
    std::map<K, V> map;
    typedef typename std::map<K, V>::iterator iterator;
    // Value to the map entry holding it; its first element is the smallest.
    std::multimap<V, iterator> rmap;
    typedef typename std::multimap<V, iterator>::iterator rmap_iterator;
    size_type nMaxSize;

public:
    // A capacity of 0 means no limit.
    explicit limitedmap(size_type nMaxSizeIn = 0) : nMaxSize(nMaxSizeIn) {}

    // rmap holds iterators into map, which a copy would leave dangling.
    limitedmap(const limitedmap&) = delete;
    limitedmap& operator=(const limitedmap&) = delete;

    const_iterator begin() const { return map.begin(); }
    const_iterator end() const { return map.end(); }
    size_type size() const { return map.size(); }
    bool empty() const { return map.empty(); }
    const_iterator find(const key_type& k) const { return map.find(k); }
    size_type count(const key_type& k) const { return map.count(k); }
    size_type max_size() const { return nMaxSize; }

    // Adds the pair when its key is absent; a present key changes nothing.
    void insert(const value_type& x)
    {
        std::pair<iterator, bool> ret = map.insert(x);
        if (!ret.second) return;
        // Reaching the capacity evicts at once, so a full map holds one entry
        // fewer than its capacity. The new entry is not in rmap yet, so it
        // is never the one evicted.
        if (nMaxSize && map.size() >= nMaxSize) {
            map.erase(rmap.begin()->second);
            rmap.erase(rmap.begin());
        }
        rmap.insert(std::make_pair(x.second, ret.first));
    }

    void clear()
    {
        rmap.clear();
        map.clear();
    }

    void erase(const key_type& k)
    {
        iterator itTarget = map.find(k);
        if (itTarget == map.end()) return;
        rmap.erase(FindReverse(itTarget));
        map.erase(itTarget);
    }

    // Gives the entry at itIn the value v.
    void update(const_iterator itIn, const mapped_type& v)
    {
        iterator itTarget = map.find(itIn->first);
        KLQ_CHECK(itTarget != map.end());
        rmap.erase(FindReverse(itTarget));
        itTarget->second = v;
        rmap.insert(std::make_pair(v, itTarget));
    }

private:
    rmap_iterator FindReverse(iterator itTarget)
    {
        std::pair<rmap_iterator, rmap_iterator> itPair = rmap.equal_range(itTarget->second);
        for (rmap_iterator it = itPair.first; it != itPair.second; ++it)
            if (it->second == itTarget) return it;
        // Every map entry has its reverse entry; reaching here is a bug.
        KLQ_CHECK_FAIL("0");
    }
};

#endif // KLQ_LIMITEDMAP_H
