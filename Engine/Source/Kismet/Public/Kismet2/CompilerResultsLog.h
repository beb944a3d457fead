#pragma once

#include "CoreMinimal.h"

#if __has_include("Logging/TokenizedMessage.h")
#include "Logging/TokenizedMessage.h"
#else
/** How serious a message is (the engine's order: lower is worse). */
namespace EMessageSeverity
{
	enum Type : uint8
	{
		CriticalError = 0,
		Error = 1,
		PerformanceWarning = 2,
		Warning = 3,
		Info = 4,
	};
}
#endif

class UEdGraphNode;
class UObject;

/** One compiler message: its severity, its text (with the nodes it names filled in) and those nodes. */
struct FCompilerResultsMessage
{
	EMessageSeverity::Type Severity = EMessageSeverity::Info;
	FString Text;
	TArray<UEdGraphNode*> Nodes;

	EMessageSeverity::Type GetSeverity() const { return Severity; }
	FText ToText() const { return FText::FromString(Text); }
	FString ToString() const { return Text; }
};

/**
 * The messages of one compile. "@@" in a message stands for a node: each one is replaced, in
 * order, by the title of the node passed for it, and the node is marked with the message.
 */
class FCompilerResultsLog
{
public:
	explicit FCompilerResultsLog(bool bIsCompatibleWithEvents = true)
		: bCompatibleWithEvents(bIsCompatibleWithEvents)
	{
	}

	void Error(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Warning(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Note(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Info(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr) { Note(Message, NodeA, NodeB); }
	void PerformanceWarning(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Add(EMessageSeverity::Type Severity, const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);

	/** The messages in the order they were logged. */
	TArray<FCompilerResultsMessage> Messages;
	int32 NumErrors = 0;
	int32 NumWarnings = 0;
	bool bSilentMode = false;
	bool bAnnotateMentionedNodes = true;

	bool IsCompatibleWithEvents() const { return bCompatibleWithEvents; }
	/** Messages whose text contains the fragment (test and tool helper). */
	int32 CountMessagesContaining(const FString& Fragment, EMessageSeverity::Type Severity) const;

private:
	bool bCompatibleWithEvents;
};
