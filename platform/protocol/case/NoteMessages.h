#pragma once
// Interrogation notes: a user's common sentences and a note template sent
// with their text as attached payload, a trial's note downloaded, the list of
// note templates and the users online in the rooms (large-message replies
// with one record per entry), and the electronic note template the server
// pushes.
//
// The attached payloads go in by their length and the sentence reply is read
// by the length it states (never past the bytes held), so a payload holding
// "&" or NUL bytes arrives whole. Fields are public; a message is used by one
// thread at a time.
#include <cstdint>
#include <list>
#include <memory>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_COMMON_SENTENCE_FIELDS(F, B, C)          \
  F(C, CFLText<32>, m_userId, {}, "m_userId", 0)     \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0) \
  B(C, count, "_len", 0)
CFL_TABLE_CLASS(CFLCUCommonSentenceRequest, CFLAttachedDataRequest, CFL_COMMON_SENTENCE_FIELDS)

class CFLCUCommonSentenceResponse : public CFLTableResponse {
 public:
  CFLCUCommonSentenceResponse();
  // Reads "m_userId", "_len" and "_data" from a whole body of `length` bytes:
  // the payload is the "_len" bytes after "_data=" (fewer when the body holds
  // fewer), "&" and NUL included. 0, or -1 for a null body.
  int32_t parseBody(const char* body, int32_t length);
  const char* getData() const { return data_ ? data_.get() : ""; }
  uint32_t getDataLength() const { return dataLength_; }

  char m_userId[32] = {};

 private:
  std::unique_ptr<char[]> data_;  // NUL-terminated
  uint32_t dataLength_ = 0;
};

#define CFL_DOWNLOAD_NOTE_FIELDS(F, B, C)                   \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)        \
  F(C, uint32_t, m_trialSeq, 0, "m_trialSeq", 0)            \
  F(C, CFLText<128>, m_caseID, {}, "m_caseID", 0)           \
  F(C, CFLText<32>, m_CaseDepartment, {}, "m_CaseDepartment", 0)
CFL_TABLE_CLASS(CFLCUDownLoadNoteRequest, CFLGetQueryRequest, CFL_DOWNLOAD_NOTE_FIELDS)
CFL_TABLE_CLASS(CFLCUDownLoadNoteResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_NOTE_TEMPLATE_FIELDS(F, B, C)                     \
  F(C, uint32_t, id, 0, "id", 0)                              \
  F(C, uint32_t, dbOperator, 0, "dbOperator", 0)              \
  F(C, CFLText<256>, m_templateType, {}, "m_templateType", 0) \
  F(C, CFLText<256>, m_templateName, {}, "m_templateName", 0) \
  B(C, count, "elecNoteLen", 0)
CFL_TABLE_CLASS(CFLCUNoteTemplateRequest, CFLAttachedDataRequest, CFL_NOTE_TEMPLATE_FIELDS)
#define CFL_NOTE_TEMPLATE_REPLY_FIELDS(F, B, C)               \
  F(C, CFLText<256>, m_templateType, {}, "m_templateType", 0) \
  F(C, CFLText<256>, m_templateName, {}, "m_templateName", 0)
CFL_TABLE_CLASS(CFLCUNoteTemplateResponse, CFLTableResponse, CFL_NOTE_TEMPLATE_REPLY_FIELDS)

#define CFL_TEMPLATE_LIST_FIELDS(F, B, C) F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)
CFL_TABLE_CLASS(CFLCUGetTemplateListRequest, CFLGetQueryRequest, CFL_TEMPLATE_LIST_FIELDS)

struct NoteTemplateInfo {
  uint32_t id = 0;
  char templateType[256] = {};
  char templateName[256] = {};
};

class CFLCUGetTemplateListResponse : public CFLLargeMessageResponse {
 public:
  CFLCUGetTemplateListResponse();
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per "NoteTemplateInfo"; a list without one fails.
  int32_t decodeParams(XmlDoc& document) override;

  std::list<NoteTemplateInfo> templates;
};

#define CFL_NOTIFY_ALL_FIELDS(F, B, C)                     \
  F(C, CFLText<32>, m_userName, {}, "m_userName", 0)       \
  F(C, CFLText<32>, m_ip, {}, "m_ip", 0)                   \
  F(C, CFLText<32>, m_roomName, {}, "m_roomName", 0)       \
  F(C, CFLText<32>, m_roomId, {}, "m_roomId", 0)           \
  F(C, uint32_t, m_firstTimeAsk, 0, "m_firstTimeAsk", 0)   \
  F(C, uint32_t, m_status, 0, "m_status", 0)
CFL_TABLE_CLASS(CFLCUNotifyAllRequest, CFLPostQueryRequest, CFL_NOTIFY_ALL_FIELDS)

struct OnlineUserInfo {
  char userName[32] = {};
  char ip[32] = {};
  char roomName[32] = {};
  char roomId[32] = {};
  uint32_t status = 0;
};

class CFLCUNotifyAllResponse : public CFLLargeMessageResponse {
 public:
  CFLCUNotifyAllResponse();
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per "OnlineUserInfo"; a list without one fails.
  int32_t decodeParams(XmlDoc& document) override;

  std::list<OnlineUserInfo> users;
};

// Pushed by the server; nothing reads its body.
CFL_TABLE_CLASS(CFLCUPElecNoteTemplateRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPElecNoteTemplateResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
