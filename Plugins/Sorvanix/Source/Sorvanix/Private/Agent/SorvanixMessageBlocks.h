#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

/** Builders of the conversation's messages and content blocks, shared by the run, its upkeep and replay. */
namespace SorvanixMessageBlocks
{
	/** {"type":"text","text":Text} */
	TSharedPtr<FJsonValue> MakeTextBlock(const FString& Text);

	/** {"type":"image","source":{"type":"base64","media_type":MediaType,"data":Data}} */
	TSharedPtr<FJsonValue> MakeImageBlock(const FString& MediaType, const FString& Data);

	/**
	 * The block a message's pasted picture gives the model: {"media_type","file"} names a stored
	 * picture, read now (off the game thread), {"media_type","data"} carries it inline. A picture
	 * that can no longer be read gives a text block that says so, so the model and the record know.
	 * Either way the picture carries its pixels only.
	 */
	TSharedPtr<FJsonValue> MakePictureBlock(const FJsonObject& Picture);

	/**
	 * A message's picture as the conversation file keeps it: a stored picture's entry as it is; an
	 * inline one with its data stripped to the pixels, or, when it cannot be read, without its data.
	 */
	TSharedPtr<FJsonValue> KeptPicture(const FJsonObject& Picture);

	/** {"role":Role,"content":Blocks} */
	TSharedPtr<FJsonValue> MakeMessage(const FString& Role, TArray<TSharedPtr<FJsonValue>> Blocks);

	/** {"role":Role,"content":Text}: the plain string form. */
	TSharedPtr<FJsonValue> MakeTextMessage(const FString& Role, const FString& Text);
}
