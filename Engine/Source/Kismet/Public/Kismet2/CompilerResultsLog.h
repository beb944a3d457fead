#pragma once

#include "CoreMinimal.h"

#include "Logging/TokenizedMessage.h"

class UEdGraphNode;
class UObject;

/**
 * The messages of one compile, as tokenized messages. "@@" in a message stands for a node: each
 * one becomes a graph token (FEdGraphToken) for the node passed for it, in order, and the node is
 * marked with the message.
 */
class FCompilerResultsLog
{
public:
	explicit FCompilerResultsLog(bool bIsCompatibleWithEvents = true)
		: bCompatibleWithEvents(bIsCompatibleWithEvents)
	{
	}

	TSharedRef<FTokenizedMessage> Error(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	TSharedRef<FTokenizedMessage> Warning(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	TSharedRef<FTokenizedMessage> Note(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	TSharedRef<FTokenizedMessage> Info(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr) { return Note(Message, NodeA, NodeB); }
	TSharedRef<FTokenizedMessage> PerformanceWarning(const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	TSharedRef<FTokenizedMessage> Add(EMessageSeverity::Type Severity, const TCHAR* Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);

	/** The messages in the order they were logged. */
	TArray<TSharedRef<FTokenizedMessage>> Messages;
	int32 NumErrors = 0;
	int32 NumWarnings = 0;
	bool bSilentMode = false;
	bool bAnnotateMentionedNodes = true;

	bool IsCompatibleWithEvents() const { return bCompatibleWithEvents; }
	/** Messages whose text contains the fragment (test and tool helper). */
	int32 CountMessagesContaining(const FString& Fragment, EMessageSeverity::Type Severity) const;
	/** The nodes a message's graph tokens name, in order. */
	static TArray<const UEdGraphNode*> GetMessageNodes(const FTokenizedMessage& Message);

private:
	bool bCompatibleWithEvents;
};
