// The collision shader table: shader records by name, and the index of the loaded shader texts.
#pragma once

#include "world/cm_local.h"

#include <cstdint>
#include <string_view>

inline constexpr int SHADER_HASH_SIZE = 1024;

// The bucket of a name: sum of signed characters times (position + 119), AND 0x3FF.
int CM_ShaderNameHash(std::string_view name);

// A chained hash table of records that start with a 64-byte name followed by the chain link. Names compare
// case-sensitively; a new record goes to the head of its bucket, so a lookup finds the newest of a name.
template <typename Record>
class CShaderHashTable {
public:
    Record* Find(std::string_view name) {
        currentBucket = CM_ShaderNameHash(name);
        previous = nullptr;
        for (Record* r = buckets[currentBucket]; r != nullptr; previous = r, r = r->next) {
            if (name == r->name) {
                return r;
            }
        }
        return nullptr;
    }
    void Insert(Record* record) {
        const int bucket = CM_ShaderNameHash(record->name);
        record->next = buckets[bucket];
        buckets[bucket] = record;
        ++count;
    }
    // The next record of an iteration (bucket order, then chain order); null at the end, which restarts it.
    Record* Next() {
        if (cursor != nullptr) {
            Record* r = cursor;
            cursor = r->next;
            return r;
        }
        while (++currentBucket < SHADER_HASH_SIZE) {
            if (buckets[currentBucket] != nullptr) {
                cursor = buckets[currentBucket]->next;
                return buckets[currentBucket];
            }
        }
        currentBucket = -1;
        return nullptr;
    }
    // Empties the table; the records stay where they are.
    void UnlinkAll() {
        for (Record*& head : buckets) {
            head = nullptr;
        }
        cursor = nullptr;
        previous = nullptr;
        count = 0;
        currentBucket = -1;
    }
    // Empties the table and deletes every record.
    void DeleteAll() {
        cursor = nullptr;
        currentBucket = -1;
        for (Record*& head : buckets) {
            while (head != nullptr) {
                Record* next = head->next;
                delete head;
                head = next;
            }
        }
        UnlinkAll();
    }
    std::int32_t Count() const { return count; }

private:
    Record* buckets[SHADER_HASH_SIZE] = {};
    Record* cursor = nullptr;
    std::int32_t count = 0;
    Record* previous = nullptr;
    int currentBucket = -1;
};

// Reads every ".shader" file under "shaders" (the first 1024 listed) into one text, the last listed first.
void CM_LoadShaderTexts();
// Indexes the loaded text by shader name; a later definition shadows an earlier one.
void CM_IndexShaderTexts();
// Reads one shader body at the cursor (which stands just after the shader's name) into the record's flags.
void CM_ParseShaderBody(cmShader_t* record, const char* text);
// Loads and indexes the given text as if it were the concatenated shader files (tests, tools).
void CM_IndexShaderText(const char* text);
// Forgets the loaded shader texts (program exit; tests).
void CM_FreeShaderTexts();
