#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

/**
 * The plan document that plan mode hands in: its slug, its file name, its Markdown text and the body
 * of the "plan_ready" event. Pure text and JSON; writing the file is the caller's business.
 */
class FSorvanixPlanFile
{
public:
	/** Longest slug, so that a long title still gives a file name the file system accepts. */
	static constexpr int32 MaxSlugLength = 64;

	/** Lower-cased ASCII letters and digits joined by single "_"; "plan" when nothing is left. */
	static FString Slugify(const FString& Text);

	/** "<slug>_<hash>.plan.md". */
	static FString MakeFileName(const FString& Slug, const FString& Hash);

	/** True for a name MakeFileName gives: a slug, "_", eight lower-case hexadecimal digits and ".plan.md". */
	static bool IsPlanFileName(const FString& Name);

	/** Front matter, title heading, optional description and to-dos, then the plan body. */
	static FString BuildMarkdown(const FString& Title, const FString& Description, const FString& Body,
		const TArray<TSharedPtr<FJsonValue>>& Todos, const FString& Slug, const FString& Created);

	/** The "plan_ready" event body; the to-dos go in unchanged. */
	static TSharedPtr<FJsonObject> BuildPlanReadyEvent(const FString& Title, const FString& Description,
		const FString& Body, const TArray<TSharedPtr<FJsonValue>>& Todos, const FString& FilePath, const FString& Slug);
};
