#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/SafeFile.h"
#include "Scrub/SorvanixSecretScrub.h"

/**
 * The one way out for what leaves the editor or is shown: each text here loses every key the editor
 * knows (the configured ones and every one remembered) before it goes.
 *
 * Scrubbed, and only here (or through FSorvanixStreamScrub, for an answer shown as it streams):
 * - requests to every service, and the request files a model call hands its transfer program;
 * - the chat page: every script it runs and every answer the bridge gives it;
 * - conversation, plan and tab files;
 * - the log (every line, through the engine's outgoing filter);
 * - replies of the local API;
 * - bug reports and telemetry, its local record included;
 * - AGENTS.md.
 *
 * Never scrubbed: what is the user's. Packages saved, the project's config and source files, the
 * review's records (baselines, change lists, journals), the update journal, settings, tokens and
 * markers are written exactly as the user or the run gave them (SorvanixProjectFile,
 * SorvanixUserData): a key cannot reach them from the model, which never receives one, and a scrub
 * there would change what the user keeps.
 */
namespace SorvanixScrubSinks
{
	/** A text that leaves (a page script, an error shown, a header, a log line). */
	FString Text(const FString& Text, const TArray<FString>& Keys = TArray<FString>());

	/** The first MaxChars characters of a long text that leaves, scrubbed as the whole text would be. */
	FString Head(const FString& Text, int32 MaxChars, const TArray<FString>& Keys = TArray<FString>());

	/** The last MaxChars characters of a long text that leaves, scrubbed as the whole text would be. */
	FString Tail(const FString& Text, int32 MaxChars, const TArray<FString>& Keys = TArray<FString>());

	/** Texts that leave as one (a reply's blocks, a call's fields), each scrubbed as part of that one text. */
	TArray<FString> Pieces(const TArray<FString>& Pieces, const TArray<FString>& Keys = TArray<FString>());

	/** A copy of a JSON value that leaves: every text in it scrubbed, a binary payload passed whole or checked as what it encodes. */
	TSharedPtr<FJsonValue> Json(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Keys = TArray<FString>());

	/** What the string member Member of Owner holds: a text, or a binary payload that leaves as Payload gives it. */
	SorvanixSecretScrub::EPayload PayloadOf(const FJsonObject& Owner, const FString& Member);

	/** A binary payload's base64 as it leaves: passed whole, or checked as what it encodes, never cut inside its encoding. */
	FString Payload(SorvanixSecretScrub::EPayload Kind, const FString& Encoded, const TArray<FString>& Keys = TArray<FString>());

	/** A copy of a model's reply as it is kept, shown and sent back (see SorvanixSecretScrub::ScrubAnswerBlocks). */
	TArray<TSharedPtr<FJsonValue>> AnswerBlocks(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TArray<FString>& Keys = TArray<FString>());

	/** A UTF-8 body that leaves (a reply of the local API), scrubbed in place; whether anything was taken out. */
	bool Body(TArray<uint8>& Bytes, const TArray<FString>& Keys = TArray<FString>());

	/**
	 * Writes a file that is shown or leaves (a conversation's, the telemetry record, a request's, AGENTS.md) as
	 * SorvanixProjectFile::WriteText writes, its text scrubbed first unless it was scrubbed from a
	 * mark still current (ScrubbedAt).
	 */
	bool WriteFile(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus = nullptr,
		SorvanixSecretScrub::FScrubMark ScrubbedAt = SorvanixSecretScrub::FScrubMark());

	/** Appends to such a file as SorvanixProjectFile::AppendText appends, the text scrubbed as WriteFile scrubs it. */
	bool AppendFile(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus = nullptr,
		bool bWholeLines = false, SorvanixSecretScrub::FScrubMark ScrubbedAt = SorvanixSecretScrub::FScrubMark());

	/** SorvanixProjectFile::SaveOwnerOnlyText for such a file (a plan, the page's tabs), its text scrubbed. */
	bool SaveOwnerOnlyFile(const FString& Path, const FString& Text, FString* OutReason = nullptr);
}
