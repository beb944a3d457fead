// The sinks' one way out: every text that leaves the editor or is shown is scrubbed here, and what
// is the user's is written by the plain writers, which scrub nothing.

#include "Scrub/SorvanixScrubSinks.h"

#include "Shell/SorvanixProjectFile.h"

namespace SorvanixScrubSinks
{
	/** The text as it goes to a file: scrubbed, unless from a mark no secret has been remembered since. */
	static FString ForFile(const FString& Text, SorvanixSecretScrub::FScrubMark ScrubbedAt)
	{
		return SorvanixSecretScrub::IsCurrent(ScrubbedAt) ? Text : SorvanixSecretScrub::Scrub(Text);
	}
}

FString SorvanixScrubSinks::Text(const FString& Text, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::Scrub(Text, Keys);
}

FString SorvanixScrubSinks::Head(const FString& Text, int32 MaxChars, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubHead(Text, MaxChars, Keys);
}

FString SorvanixScrubSinks::Tail(const FString& Text, int32 MaxChars, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubTail(Text, MaxChars, Keys);
}

TArray<FString> SorvanixScrubSinks::Pieces(const TArray<FString>& Pieces, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubPieces(Pieces, Keys);
}

TSharedPtr<FJsonValue> SorvanixScrubSinks::Json(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubJson(Value, Keys);
}

SorvanixSecretScrub::EPayload SorvanixScrubSinks::PayloadOf(const FJsonObject& Owner, const FString& Member)
{
	return SorvanixSecretScrub::PayloadOf(Owner, Member);
}

FString SorvanixScrubSinks::Payload(SorvanixSecretScrub::EPayload Kind, const FString& Encoded, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubPayload(Kind, Encoded, Keys);
}

TArray<TSharedPtr<FJsonValue>> SorvanixScrubSinks::AnswerBlocks(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubAnswerBlocks(Blocks, Keys);
}

bool SorvanixScrubSinks::Body(TArray<uint8>& Bytes, const TArray<FString>& Keys)
{
	return SorvanixSecretScrub::ScrubUtf8(Bytes, Keys);
}

bool SorvanixScrubSinks::WriteFile(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus,
	SorvanixSecretScrub::FScrubMark ScrubbedAt)
{
	return SorvanixProjectFile::WriteText(Path, ForFile(Text, ScrubbedAt), Options, OutStatus);
}

bool SorvanixScrubSinks::AppendFile(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus,
	bool bWholeLines, SorvanixSecretScrub::FScrubMark ScrubbedAt)
{
	return SorvanixProjectFile::AppendText(Path, ForFile(Text, ScrubbedAt), Options, OutStatus, bWholeLines);
}

bool SorvanixScrubSinks::SaveOwnerOnlyFile(const FString& Path, const FString& Text, FString* OutReason)
{
	return SorvanixProjectFile::SaveOwnerOnlyText(Path, SorvanixSecretScrub::Scrub(Text), OutReason);
}
