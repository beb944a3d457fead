#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

/** How serious a message is (lower is worse). */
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

/** What a message token stands for. */
namespace EMessageToken
{
	enum Type
	{
		Action,
		Actor,
		AssetName,
		AssetData,
		Documentation,
		Dynamic,
		EdGraph,
		Fix,
		Image,
		Object,
		Severity,
		Text,
		Tutorial,
		URL,
	};
}

/** One piece of a tokenized message: plain text, or a link to something (a node, an object, ...). */
class IMessageToken : public TSharedFromThis<IMessageToken>
{
public:
	virtual ~IMessageToken() = default;
	virtual EMessageToken::Type GetType() const = 0;
	/** The text the token shows. */
	virtual const FText& ToText() const { return CachedText; }

protected:
	FText CachedText;
};

/** Plain text. */
class FTextToken : public IMessageToken
{
public:
	static TSharedRef<FTextToken> Create(const FText& InMessage)
	{
		TSharedRef<FTextToken> Token = MakeShared<FTextToken>();
		Token->CachedText = InMessage;
		return Token;
	}
	virtual EMessageToken::Type GetType() const override { return EMessageToken::Text; }
};

/** A message made of tokens, with a severity. */
class FTokenizedMessage : public TSharedFromThis<FTokenizedMessage>
{
public:
	static TSharedRef<FTokenizedMessage> Create(EMessageSeverity::Type InSeverity, const FText& InMessageText = FText())
	{
		TSharedRef<FTokenizedMessage> Message = MakeShared<FTokenizedMessage>();
		Message->Severity = InSeverity;
		if (!InMessageText.IsEmpty())
		{
			Message->AddToken(FTextToken::Create(InMessageText));
		}
		return Message;
	}

	TSharedRef<FTokenizedMessage> AddToken(const TSharedRef<IMessageToken>& InToken)
	{
		MessageTokens.Add(InToken);
		return AsShared();
	}
	TSharedRef<FTokenizedMessage> AddText(const FText& InText) { return AddToken(FTextToken::Create(InText)); }

	const TArray<TSharedRef<IMessageToken>>& GetMessageTokens() const { return MessageTokens; }
	EMessageSeverity::Type GetSeverity() const { return Severity; }
	void SetSeverity(EMessageSeverity::Type InSeverity) { Severity = InSeverity; }

	/** The tokens' texts one after the other. */
	FText ToText() const
	{
		FString Text;
		for (const TSharedRef<IMessageToken>& Token : MessageTokens)
		{
			Text += Token->ToText().ToString();
		}
		return FText::FromString(Text);
	}

private:
	EMessageSeverity::Type Severity = EMessageSeverity::Info;
	TArray<TSharedRef<IMessageToken>> MessageTokens;
};
